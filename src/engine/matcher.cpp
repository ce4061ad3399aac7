#include "engine/matcher.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>

#include "config/config_slots.h"
#include "logdata/characters.h"

namespace tmx {

namespace {

// Beyond this many table cells the automaton would cost more memory than the
// whole run is allowed; such strings (only possible by hand) are searched
// string by string instead.
constexpr size_t kMaxCells = size_t{2} << 20;

// Bytes that occur in some string get classes 1, 2, ... in order of first
// appearance; all others share class 0. Returns the strings' total length.
size_t AssignByteClasses(Matcher& t) {
  size_t totalLength = 0;
  t.classOf.fill(0);
  t.classes = 1;
  for (const MatchEntry& e : t.entries) {
    totalLength += e.text.size();
    for (unsigned char c : e.text) {
      if (t.classOf[c] == 0)
        t.classOf[c] = static_cast<std::uint8_t>(t.classes++);
    }
  }
  return totalLength;
}

// The trie of the strings; 0 in `next` means "no edge" until the links are
// filled in. A state where several strings end keeps the lowest index.
void BuildTrie(Matcher& t) {
  const int k = t.classes;
  const bool masks = t.entries.size() <= kMaskEntries;
  t.next.assign(static_cast<size_t>(k), 0);
  t.output.assign(1, kNoMatch);
  t.depth.assign(1, 0);
  t.mask.assign(masks ? 1 : 0, 0);
  for (size_t i = 0; i < t.entries.size(); ++i) {
    if (t.entries[i].text.empty()) continue;
    std::int32_t s = 0;
    for (unsigned char c : t.entries[i].text) {
      std::int32_t& edge = t.next[static_cast<size_t>(s) * k + t.classOf[c]];
      if (edge == 0) {
        edge = static_cast<std::int32_t>(t.output.size());
        t.next.resize(t.next.size() + k, 0);
        t.output.push_back(kNoMatch);
        t.depth.push_back(t.depth[s] + 1);
        if (masks) t.mask.push_back(0);
      }
      s = t.next[static_cast<size_t>(s) * k + t.classOf[c]];
    }
    t.output[s] = std::min(t.output[s], static_cast<std::int32_t>(i));
    if (masks) t.mask[s] |= std::uint32_t{1} << i;
  }
}

// Breadth first: failure links turn the trie into a full transition table;
// best[] and the masks fold in every string that ends at a suffix of the
// state.
void LinkStates(Matcher& t) {
  const int k = t.classes;
  size_t states = t.output.size();
  std::vector<std::int32_t> fail(states, 0);
  t.best = t.output;
  t.dictLink.assign(states, -1);
  std::deque<std::int32_t> queue;
  for (int c = 0; c < k; ++c) {
    if (std::int32_t child = t.next[c]; child != 0) queue.push_back(child);
  }
  while (!queue.empty()) {
    std::int32_t s = queue.front();
    queue.pop_front();
    std::int32_t f = fail[s];
    t.best[s] = std::min(t.output[s], t.best[f]);
    if (!t.mask.empty()) t.mask[s] |= t.mask[f];
    t.dictLink[s] = t.output[f] != kNoMatch ? f : t.dictLink[f];
    for (int c = 0; c < k; ++c) {
      std::int32_t& edge = t.next[static_cast<size_t>(s) * k + c];
      std::int32_t viaFail = t.next[static_cast<size_t>(f) * k + c];
      if (edge != 0) {
        fail[edge] = viaFail;
        queue.push_back(edge);
      } else {
        edge = viaFail;
      }
    }
  }
}

// The moves as table offsets with the match bit, for the search loops.
void FillMoves(Matcher& t) {
  const int k = t.classes;
  t.move.resize(t.next.size());
  for (size_t i = 0; i < t.next.size(); ++i) {
    std::int32_t target = t.next[i];
    t.move[i] =
        static_cast<std::uint32_t>(target) * static_cast<std::uint32_t>(k) |
        (t.best[target] != kNoMatch ? kHasMatch : 0);
  }
}

void BuildAutomaton(Matcher& t) {
  const size_t totalLength = AssignByteClasses(t);
  t.dense = (totalLength + 1) * static_cast<size_t>(t.classes) <= kMaxCells &&
            t.classes < 256;  // offsets then fit below kHasMatch
  t.next.clear();
  t.move.clear();
  t.best.clear();
  t.depth.clear();
  t.output.clear();
  t.dictLink.clear();
  t.mask.clear();
  if (!t.dense) return;
  BuildTrie(t);
  LinkStates(t);
  FillMoves(t);
}

constexpr unsigned kStartBitsLog = 16;  // a 64 KB table
constexpr size_t kStartBuckets = 1024;  // more than twice the entries

std::uint32_t GramBit(std::uint32_t gram) {
  return (gram * 0x9E3779B1u) >> (32 - kStartBitsLog);
}

std::uint32_t GramMask(int gram) {
  return gram >= 4 ? 0xffffffffu : (std::uint32_t{1} << (8 * gram)) - 1;
}

std::uint32_t GramOf(const char* p, int gram) {
  std::uint32_t v = 0;
  std::memcpy(&v, p, static_cast<size_t>(gram));
  return v;
}

// What a mark of the start filter says of the byte after the gram: bit
// (byte & 7) for a string that goes on, all bits for one that ends there.
std::uint8_t NextByteMark(const std::string& text, int gram) {
  const size_t g = static_cast<size_t>(gram);
  return text.size() == g
             ? std::uint8_t{0xff}
             : static_cast<std::uint8_t>(1u << (text[g] & 7));
}

// Where the bucket of bit is, or the empty place it would take.
size_t BucketAt(const std::vector<Matcher::StartBucket>& b, std::uint32_t bit) {
  size_t h = bit & (kStartBuckets - 1);
  while (b[h].count != 0 && b[h].bit != bit) h = (h + 1) & (kStartBuckets - 1);
  return h;
}

void MeasureLengths(Matcher& t) {
  size_t shortest = SIZE_MAX;
  t.longest = 0;
  for (const MatchEntry& e : t.entries) {
    shortest = std::min(shortest, e.text.size());
    t.longest = std::max(t.longest, e.text.size());
  }
  t.shortest = t.entries.empty() ? 0 : shortest;
}

// Each string into the bucket of its gram, in table order.
void FillStartBuckets(Matcher& t) {
  std::vector<std::uint32_t> bits;
  for (const MatchEntry& e : t.entries) {  // none empty: shortest >= 2
    const std::uint32_t bit = GramBit(GramOf(e.text.data(), t.gram));
    t.startBytes[bit] |= NextByteMark(e.text, t.gram);
    Matcher::StartBucket& b = t.buckets[BucketAt(t.buckets, bit)];
    b.bit = bit;
    ++b.count;
    bits.push_back(bit);
  }
  std::uint16_t next = 0;
  for (Matcher::StartBucket& b : t.buckets) {
    b.begin = next;
    next = static_cast<std::uint16_t>(next + b.count);
  }
  t.bucketEntries.resize(t.entries.size());
  std::vector<std::uint16_t> filled(kStartBuckets, 0);
  for (size_t i = 0; i < t.entries.size(); ++i) {
    const size_t at = BucketAt(t.buckets, bits[i]);
    Matcher::StartEntry& s =
        t.bucketEntries[t.buckets[at].begin + filled[at]++];
    const std::string& text = t.entries[i].text;
    const size_t head = std::min<size_t>(text.size(), 8);
    std::memcpy(&s.head, text.data(), head);
    s.headMask =
        head == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * head)) - 1;
    s.length = static_cast<std::uint32_t>(text.size());
    s.entry = static_cast<std::int32_t>(i);
  }
}

void BuildStartFilter(Matcher& t) {
  MeasureLengths(t);
  t.gram = t.shortest >= 2 && t.entries.size() < kStartBuckets / 2
               ? static_cast<int>(std::min<size_t>(t.shortest, 4))
               : 0;
  t.startBytes.clear();
  t.buckets.clear();
  t.bucketEntries.clear();
  if (t.gram == 0) return;
  t.startBytes.assign(size_t{1} << kStartBitsLog, 0);
  t.buckets.assign(kStartBuckets, Matcher::StartBucket{});
  FillStartBuckets(t);
}

// Entries with the same text, each pointing at the next one after it.
void LinkSameTexts(Matcher& t) {
  t.sameText.assign(t.entries.size(), -1);
  std::map<std::string_view, std::int32_t> last;
  for (size_t i = t.entries.size(); i-- > 0;) {
    auto [it, fresh] =
        last.try_emplace(t.entries[i].text, static_cast<std::int32_t>(i));
    if (!fresh) {
      t.sameText[i] = it->second;
      it->second = static_cast<std::int32_t>(i);
    }
  }
}

}  // namespace

void BuildMatcher(std::vector<MatchEntry> entries, Matcher& m) {
  m.entries = std::move(entries);
  m.digitsSafe = true;
  m.empties.clear();
  m.emptyMask = 0;
  for (size_t i = 0; i < m.entries.size(); ++i) {
    const std::string& text = m.entries[i].text;
    if (text.empty()) {
      m.empties.push_back(static_cast<std::int32_t>(i));
      if (i < kMaskEntries) m.emptyMask |= std::uint32_t{1} << i;
    }
    // An empty string starts at the first place too.
    if (text.empty() || text[0] == ' ' || IsDigit(text[0]))
      m.digitsSafe = false;
  }
  BuildAutomaton(m);
  BuildStartFilter(m);
  LinkSameTexts(m);
}

void BuildMatcher(const std::vector<std::string>& strings, Matcher& m) {
  std::vector<MatchEntry> entries;
  entries.reserve(strings.size());
  for (const std::string& s : strings) entries.push_back(MatchEntry{s, 0, 0});
  BuildMatcher(std::move(entries), m);
}

void BuildCategoryMatcher(const CfgSlots& cfg, Matcher& m) {
  std::vector<MatchEntry> entries;
  for (int k = 1; k <= kCategories; ++k) {
    for (int j = 1; j <= kMatchStrings; ++j) {
      const std::string& text = cfg[MatchStringSlot(k, j)];
      if (text.find_first_not_of(' ') == std::string::npos) continue;
      entries.push_back(MatchEntry{text, k, MatchStringSlot(k, j)});
    }
  }
  BuildMatcher(std::move(entries), m);
}

namespace {

// The strings whose gram hashes to bit, compared at p (left bytes to the
// end of the text). Out of line: a marked position is rare, and the loop
// that finds them then keeps everything in registers.
[[gnu::noinline]] std::int32_t CompareAt(const Matcher& t, const char* p,
                                         size_t left, std::uint32_t bit,
                                         std::int32_t found) {
  const Matcher::StartBucket& b = t.buckets[BucketAt(t.buckets, bit)];
  std::uint64_t word;
  std::memcpy(&word, p, 8);  // the padding covers what is past the end
  for (std::uint16_t j = b.begin; j < b.begin + b.count; ++j) {
    const Matcher::StartEntry& s = t.bucketEntries[j];
    if (s.entry >= found) break;  // lowest first: nothing lower follows
    if ((word & s.headMask) != s.head || s.length > left) continue;
    if (s.length <= 8 ||
        std::memcmp(p + 8,
                    t.entries[static_cast<size_t>(s.entry)].text.data() + 8,
                    s.length - 8) == 0)
      return s.entry;
  }
  return found;
}

// Every string whose gram hashes to bit and that occurs at p, as bits.
[[gnu::noinline]] std::uint32_t MaskAt(const Matcher& t, const char* p,
                                       size_t left, std::uint32_t bit) {
  const Matcher::StartBucket& b = t.buckets[BucketAt(t.buckets, bit)];
  std::uint64_t word;
  std::memcpy(&word, p, 8);  // the padding covers what is past the end
  std::uint32_t found = 0;
  for (std::uint16_t j = b.begin; j < b.begin + b.count; ++j) {
    const Matcher::StartEntry& s = t.bucketEntries[j];
    if ((word & s.headMask) != s.head || s.length > left) continue;
    if (s.length <= 8 ||
        std::memcmp(p + 8,
                    t.entries[static_cast<size_t>(s.entry)].text.data() + 8,
                    s.length - 8) == 0)
      found |= std::uint32_t{1} << s.entry;
  }
  return found;
}

// The positions where a string may start, each handed to `at(position,
// bit)`. Four positions from one 8-byte load (a gram is at most 4 bytes);
// the padding covers the bytes past the end, and a position past the last
// one is never looked at.
template <typename At>
void FilterStarts(const Matcher& t, const char* p, size_t positions, At&& at) {
  const std::uint32_t mask = GramMask(t.gram);
  const size_t gram = static_cast<size_t>(t.gram);
  const std::uint8_t* marks = t.startBytes.data();
  for (size_t i = 0; i < positions; i += 4) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    const std::uint32_t b0 = GramBit(static_cast<std::uint32_t>(w) & mask);
    const std::uint32_t b1 = GramBit(static_cast<std::uint32_t>(w >> 8) & mask);
    const std::uint32_t b2 =
        GramBit(static_cast<std::uint32_t>(w >> 16) & mask);
    const std::uint32_t b3 =
        GramBit(static_cast<std::uint32_t>(w >> 24) & mask);
    if ((marks[b0] | marks[b1] | marks[b2] | marks[b3]) == 0) continue;
    const std::uint32_t bits[4] = {b0, b1, b2, b3};
    for (size_t k = 0; k < 4 && i + k < positions; ++k) {
      // The byte after the gram weeds out most positions first (the
      // padding covers it at the end).
      const unsigned after = static_cast<unsigned char>(p[i + k + gram]) & 7;
      if ((marks[bits[k]] >> after) & 1) at(i + k, bits[k]);
    }
  }
}

std::int32_t PlainSearch(const Matcher& t, std::string_view text,
                         size_t limit) {
  // The first occurrence of a string is its earliest start.
  for (size_t i = 0; i < t.entries.size(); ++i) {
    size_t pos = text.find(t.entries[i].text);
    if (pos != std::string_view::npos && pos < limit) {
      return static_cast<std::int32_t>(i);
    }
  }
  return kNoMatch;
}

// One string in a short text: a general-purpose search spends more time
// setting up than searching. The first and the last byte of the string are
// compared at 16 places at once; only where both match is the rest
// compared.
bool ContainsOne(std::string_view text, std::string_view search) {
  const size_t n = search.size();
  if (n == 0) return true;
  if (n > text.size()) return false;
  const char* t = text.data();
  const char* s = search.data();
  const size_t places = text.size() - n + 1;
#if defined(__SSE2__)
  if (places >= 16) {
    const __m128i first = _mm_set1_epi8(s[0]);
    const __m128i last = _mm_set1_epi8(s[n - 1]);
    auto anyAt = [&](size_t i) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
      __m128i b =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + n - 1));
      unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
      for (; bits != 0; bits &= bits - 1) {
        if (std::memcmp(t + i + __builtin_ctz(bits), s, n) == 0) return true;
      }
      return false;
    };
    for (size_t i = 0; i + 16 <= places; i += 16) {
      if (anyAt(i)) return true;
    }
    // The last 16 places once more, overlapping, instead of a slow tail.
    return places % 16 != 0 && anyAt(places - 16);
  }
#endif
  for (size_t i = 0; i < places; ++i) {
    if (t[i] == s[0] && t[i + n - 1] == s[n - 1] &&
        std::memcmp(t + i, s, n) == 0)
      return true;
  }
  return false;
}

}  // namespace

std::int32_t FirstMatchPadded(const Matcher& t, std::string_view text) {
  if (t.gram == 0) return FirstMatch(t, text);
  // A string can only start where its whole length still fits.
  if (text.size() < t.shortest) return kNoMatch;
  const size_t positions = text.size() - t.shortest + 1;
  const char* p = text.data();
  const size_t n = text.size();
  std::int32_t found = kNoMatch;
  FilterStarts(t, p, positions, [&](size_t i, std::uint32_t bit) {
    found = CompareAt(t, p + i, n - i, bit, found);
  });
  return found;
}

std::uint32_t MatchMaskPadded(const Matcher& t, std::string_view text) {
  if (t.gram == 0 || t.entries.size() <= 1 || t.entries.size() > kMaskEntries)
    return MatchMask(t, text);
  if (text.size() < t.shortest) return 0;
  const size_t positions = text.size() - t.shortest + 1;
  const char* p = text.data();
  const size_t n = text.size();
  std::uint32_t found = 0;
  FilterStarts(t, p, positions, [&](size_t i, std::uint32_t bit) {
    found |= MaskAt(t, p + i, n - i, bit);
  });
  return found;
}

std::int32_t FirstMatch(const Matcher& t, std::string_view text) {
  if (t.entries.empty()) return kNoMatch;
  if (!t.dense) return PlainSearch(t, text, std::string_view::npos);
  const std::uint32_t* move = t.move.data();
  const std::uint8_t* cls = t.classOf.data();
  const std::uint32_t k = static_cast<std::uint32_t>(t.classes);
  std::uint32_t offset = 0;
  std::int32_t found = kNoMatch;
  for (unsigned char c : text) {
    const std::uint32_t m = move[offset + cls[c]];
    offset = m & ~kHasMatch;
    if (m & kHasMatch) found = std::min(found, t.best[offset / k]);
  }
  return t.empties.empty() ? found : std::min(found, t.empties[0]);
}

std::int32_t FirstMatchStartingBefore(const Matcher& t, std::string_view text,
                                      size_t limit) {
  if (t.entries.empty()) return kNoMatch;
  if (!t.dense) return PlainSearch(t, text, limit);
  const int k = t.classes;
  std::int32_t s = 0;
  // An empty string starts at 0.
  std::int32_t found =
      t.empties.empty() || limit == 0 ? kNoMatch : t.empties[0];
  for (size_t j = 0; j < text.size(); ++j) {
    s = t.next[static_cast<size_t>(s) * k +
               t.classOf[static_cast<unsigned char>(text[j])]];
    if (j < limit) {
      found = std::min(found, t.best[s]);
      continue;
    }
    // A string ending at j started before the limit only if it is longer
    // than j - limit + 1; once even the state's own string is that short,
    // nothing later can reach back before the limit.
    std::int32_t reach = static_cast<std::int32_t>(j - limit + 1);
    if (t.depth[s] <= reach) break;
    for (std::int32_t d = t.output[s] != kNoMatch ? s : t.dictLink[s];
         d >= 0 && t.depth[d] > reach; d = t.dictLink[d]) {
      found = std::min(found, t.output[d]);
    }
  }
  return found;
}

int Classify(const Matcher& t, std::string_view text) {
  std::int32_t i = FirstMatch(t, text);
  return i == kNoMatch ? 0 : t.entries[static_cast<size_t>(i)].category;
}

std::uint32_t MatchMask(const Matcher& t, std::string_view text) {
  if (t.entries.size() > kMaskEntries) return 0;
  if (t.entries.size() == 1) return ContainsOne(text, t.entries[0].text);
  std::uint32_t found = t.emptyMask;
  if (!t.dense) {
    for (size_t i = 0; i < t.entries.size(); ++i) {
      if (text.find(t.entries[i].text) != std::string_view::npos)
        found |= std::uint32_t{1} << i;
    }
    return found;
  }
  const std::uint32_t* move = t.move.data();
  const std::uint32_t* masks = t.mask.data();
  const std::uint8_t* cls = t.classOf.data();
  const std::uint32_t k = static_cast<std::uint32_t>(t.classes);
  std::uint32_t offset = 0;
  for (unsigned char c : text) {
    const std::uint32_t m = move[offset + cls[c]];
    offset = m & ~kHasMatch;
    if (m & kHasMatch) found |= masks[offset / k];
  }
  return found;
}

namespace {

// Notes an occurrence of entry (and of the entries with its text) that
// starts at `start`, in `at` (per entry its place in hits, or -1).
void NoteHit(const Matcher& t, std::int32_t entry, size_t start, size_t from,
             std::vector<std::int32_t>& at, std::vector<EntryHit>& hits) {
  for (std::int32_t e = entry; e >= 0; e = t.sameText[static_cast<size_t>(e)]) {
    std::int32_t& i = at[static_cast<size_t>(e)];
    if (i < 0) {
      i = static_cast<std::int32_t>(hits.size());
      hits.push_back(EntryHit{e, start, false});
    }
    if (start >= from) hits[static_cast<size_t>(i)].atOrAfter = true;
  }
}

void PlainEntriesIn(const Matcher& t, std::string_view text, size_t from,
                    size_t limit, std::vector<std::int32_t>& at,
                    std::vector<EntryHit>& hits) {
  for (size_t i = 0; i < t.entries.size(); ++i) {
    const std::string& s = t.entries[i].text;
    const size_t pos = text.find(s);
    if (pos == std::string_view::npos || pos >= limit) continue;
    NoteHit(t, static_cast<std::int32_t>(i), pos, from, at, hits);
    const size_t later = pos >= from ? pos : text.find(s, from);
    if (later != std::string_view::npos && later < limit)
      NoteHit(t, static_cast<std::int32_t>(i), later, from, at, hits);
  }
}

void DenseEntriesIn(const Matcher& t, std::string_view text, size_t from,
                    size_t limit, std::vector<std::int32_t>& at,
                    std::vector<EntryHit>& hits) {
  const size_t longest = t.longest;
  const int k = t.classes;
  std::int32_t s = 0;
  for (size_t j = 0; j < text.size(); ++j) {
    // Past this place every string found would start at or after the limit.
    if (j >= longest && j - longest >= limit) break;
    s = t.next[static_cast<size_t>(s) * k +
               t.classOf[static_cast<unsigned char>(text[j])]];
    for (std::int32_t d = t.output[s] != kNoMatch ? s : t.dictLink[s]; d >= 0;
         d = t.dictLink[d]) {
      const size_t start = j + 1 - static_cast<size_t>(t.depth[d]);
      if (start < limit) NoteHit(t, t.output[d], start, from, at, hits);
    }
  }
}

}  // namespace

void EntriesIn(const Matcher& t, std::string_view text, size_t from,
               size_t limit, std::vector<EntryHit>& hits) {
  hits.clear();
  if (t.entries.empty()) return;
  std::vector<std::int32_t> at(t.entries.size(), -1);
  if (t.dense) {
    DenseEntriesIn(t, text, from, limit, at, hits);
    // An empty string starts at every place from 0 to the text's end.
    for (std::int32_t e : t.empties) {
      if (limit == 0) break;
      hits.push_back(EntryHit{e, 0, from < limit && from <= text.size()});
    }
  } else {
    PlainEntriesIn(t, text, from, limit, at, hits);
  }
  std::sort(hits.begin(), hits.end(), [](const EntryHit& a, const EntryHit& b) {
    return a.entry < b.entry;
  });
}

}  // namespace tmx
