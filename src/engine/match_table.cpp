#include "engine/match_table.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>

#include "config/config_slots.h"
#include "logdata/characters.h"

namespace tmx {

namespace {

// Beyond this many table cells the automaton would cost more memory than the
// whole run is allowed; such configurations (only possible by hand) are
// searched string by string instead.
constexpr size_t kMaxCells = size_t{2} << 20;

// Bytes that occur in some string get classes 1, 2, ... in order of first
// appearance; all others share class 0. Returns the strings' total length.
size_t AssignByteClasses(MatchTable& t) {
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
void BuildTrie(MatchTable& t) {
  const int k = t.classes;
  t.next.assign(static_cast<size_t>(k), 0);
  t.output.assign(1, kNoMatch);
  t.depth.assign(1, 0);
  for (size_t i = 0; i < t.entries.size(); ++i) {
    std::int32_t s = 0;
    for (unsigned char c : t.entries[i].text) {
      std::int32_t& edge = t.next[static_cast<size_t>(s) * k + t.classOf[c]];
      if (edge == 0) {
        edge = static_cast<std::int32_t>(t.output.size());
        t.next.resize(t.next.size() + k, 0);
        t.output.push_back(kNoMatch);
        t.depth.push_back(t.depth[s] + 1);
      }
      s = t.next[static_cast<size_t>(s) * k + t.classOf[c]];
    }
    t.output[s] = std::min(t.output[s], static_cast<std::int32_t>(i));
  }
}

// Breadth first: failure links turn the trie into a full transition table;
// best[] folds in every string that ends at a suffix of the state.
void LinkStates(MatchTable& t) {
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

// The moves as table offsets with the match bit, for the search loop.
void FillMoves(MatchTable& t) {
  const int k = t.classes;
  t.move.resize(t.next.size());
  for (size_t i = 0; i < t.next.size(); ++i) {
    std::int32_t target = t.next[i];
    t.move[i] =
        static_cast<std::uint32_t>(target) * static_cast<std::uint32_t>(k) |
        (t.best[target] != kNoMatch ? kHasMatch : 0);
  }
}

void BuildAutomaton(MatchTable& t) {
  const size_t totalLength = AssignByteClasses(t);
  t.dense = (totalLength + 1) * static_cast<size_t>(t.classes) <= kMaxCells &&
            t.classes < 256;  // offsets then fit below kHasMatch
  if (!t.dense) return;
  BuildTrie(t);
  LinkStates(t);
  FillMoves(t);
}

constexpr unsigned kStartBitsLog = 16;  // a 64 KB table
constexpr size_t kBuckets = 1024;       // more than twice the entries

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

// Where the bucket of bit is, or the empty place it would take.
size_t BucketAt(const std::vector<MatchTable::StartBucket>& b,
                std::uint32_t bit) {
  size_t h = bit & (kBuckets - 1);
  while (b[h].count != 0 && b[h].bit != bit) h = (h + 1) & (kBuckets - 1);
  return h;
}

void BuildStartFilter(MatchTable& t) {
  size_t shortest = SIZE_MAX;
  t.longest = 0;
  for (const MatchEntry& e : t.entries) {
    shortest = std::min(shortest, e.text.size());
    t.longest = std::max(t.longest, e.text.size());
  }
  t.shortest = t.entries.empty() ? 0 : shortest;
  t.gram = t.shortest >= 2 && t.entries.size() < kBuckets / 2
               ? static_cast<int>(std::min<size_t>(t.shortest, 4))
               : 0;
  t.startBytes.clear();
  t.buckets.clear();
  t.bucketEntries.clear();
  if (t.gram == 0) return;
  t.startBytes.assign(size_t{1} << kStartBitsLog, 0);
  t.buckets.assign(kBuckets, MatchTable::StartBucket{});
  std::vector<std::uint32_t> bits;
  for (const MatchEntry& e : t.entries) {
    const std::uint32_t bit = GramBit(GramOf(e.text.data(), t.gram));
    t.startBytes[bit] = 1;
    MatchTable::StartBucket& b = t.buckets[BucketAt(t.buckets, bit)];
    b.bit = bit;
    ++b.count;
    bits.push_back(bit);
  }
  std::uint16_t next = 0;
  for (MatchTable::StartBucket& b : t.buckets) {
    b.begin = next;
    next = static_cast<std::uint16_t>(next + b.count);
  }
  t.bucketEntries.resize(t.entries.size());
  std::vector<std::uint16_t> filled(kBuckets, 0);
  for (size_t i = 0; i < t.entries.size(); ++i) {  // in table order
    const size_t at = BucketAt(t.buckets, bits[i]);
    MatchTable::StartEntry& s =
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

std::int32_t PlainSearch(const MatchTable& t, std::string_view text,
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

}  // namespace

void BuildMatchTable(const CfgSlots& cfg, MatchTable& table) {
  table.entries.clear();
  table.digitsSafe = true;
  for (int k = 1; k <= kCategories; ++k) {
    for (int j = 1; j <= kMatchStrings; ++j) {
      const std::string& text = cfg[MatchStringSlot(k, j)];
      if (text.find_first_not_of(' ') == std::string::npos) continue;
      table.entries.push_back(MatchEntry{text, k, MatchStringSlot(k, j)});
      unsigned char first = static_cast<unsigned char>(text[0]);
      if (first == ' ' || IsDigit(first))
        table.digitsSafe = false;
    }
  }
  BuildAutomaton(table);
  BuildStartFilter(table);
  table.sameText.assign(table.entries.size(), -1);
  std::map<std::string_view, std::int32_t> last;
  for (size_t i = table.entries.size(); i-- > 0;) {
    auto [it, fresh] =
        last.try_emplace(table.entries[i].text, static_cast<std::int32_t>(i));
    if (!fresh) {
      table.sameText[i] = it->second;
      it->second = static_cast<std::int32_t>(i);
    }
  }
}

namespace {

// The strings whose gram hashes to bit, compared at p (left bytes to the
// end of the text). Out of line: a marked position is rare, and the loop
// that finds them then keeps everything in registers.
[[gnu::noinline]] std::int32_t CompareAt(const MatchTable& t, const char* p,
                                         size_t left, std::uint32_t bit,
                                         std::int32_t found) {
  const MatchTable::StartBucket& b = t.buckets[BucketAt(t.buckets, bit)];
  std::uint64_t word;
  std::memcpy(&word, p, 8);  // the padding covers what is past the end
  for (std::uint16_t j = b.begin; j < b.begin + b.count; ++j) {
    const MatchTable::StartEntry& s = t.bucketEntries[j];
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

// Four positions from one 8-byte load (a gram is at most 4 bytes); the
// padding covers the bytes past the end, and a position past the last one
// is never looked at.
std::int32_t FilterStarts(const MatchTable& t, const char* p, size_t n,
                          size_t positions) {
  const std::uint32_t mask = GramMask(t.gram);
  const std::uint8_t* marks = t.startBytes.data();
  std::int32_t found = kNoMatch;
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
      if (marks[bits[k]] != 0)
        found = CompareAt(t, p + i + k, n - i - k, bits[k], found);
    }
  }
  return found;
}

}  // namespace

std::int32_t FirstMatchPadded(const MatchTable& t, std::string_view text) {
  if (t.gram == 0) return FirstMatch(t, text);
  // A string can only start where its whole length still fits.
  if (text.size() < t.shortest) return kNoMatch;
  const size_t positions = text.size() - t.shortest + 1;
  return FilterStarts(t, text.data(), text.size(), positions);
}

std::int32_t FirstMatch(const MatchTable& t, std::string_view text) {
  if (t.entries.empty()) return kNoMatch;
  if (!t.dense) return PlainSearch(t, text, text.size());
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
  return found;
}

std::int32_t FirstMatchStartingBefore(const MatchTable& t,
                                      std::string_view text, size_t limit) {
  if (t.entries.empty()) return kNoMatch;
  if (!t.dense) return PlainSearch(t, text, limit);
  const int k = t.classes;
  std::int32_t s = 0;
  std::int32_t found = kNoMatch;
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

int Classify(const MatchTable& t, std::string_view text) {
  std::int32_t i = FirstMatch(t, text);
  return i == kNoMatch ? 0 : t.entries[static_cast<size_t>(i)].category;
}

void EntriesIn(const MatchTable& t, std::string_view text, size_t from,
               size_t limit, std::vector<EntryHit>& hits) {
  hits.clear();
  if (t.entries.empty()) return;
  auto note = [&](std::int32_t entry, size_t start,
                  std::vector<std::int32_t>& at) {
    for (std::int32_t e = entry; e >= 0;
         e = t.sameText[static_cast<size_t>(e)]) {
      std::int32_t& i = at[static_cast<size_t>(e)];
      if (i < 0) {
        i = static_cast<std::int32_t>(hits.size());
        hits.push_back(EntryHit{e, start, false});
      }
      if (start >= from) hits[static_cast<size_t>(i)].atOrAfter = true;
    }
  };
  std::vector<std::int32_t> at(t.entries.size(), -1);
  if (!t.dense) {
    for (size_t i = 0; i < t.entries.size(); ++i) {
      const std::string& s = t.entries[i].text;
      const size_t pos = text.find(s);
      if (pos == std::string_view::npos || pos >= limit) continue;
      note(static_cast<std::int32_t>(i), pos, at);
      const size_t later = pos >= from ? pos : text.find(s, from);
      if (later != std::string_view::npos && later < limit)
        note(static_cast<std::int32_t>(i), later, at);
    }
  } else {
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
        if (start < limit) note(t.output[d], start, at);
      }
    }
  }
  std::sort(hits.begin(), hits.end(), [](const EntryHit& a, const EntryHit& b) {
    return a.entry < b.entry;
  });
}

void StartMatchStream(MatchStream& m, const MatchTable& table) {
  m.table = &table;
  m.position = 0;
  m.offset = 0;
  m.found = m.foundSolid = kNoMatch;
  m.tail.clear();
  m.firstEnd.assign(table.dense ? 0 : table.entries.size(), -1);
}

void FeedMatchStream(MatchStream& m, std::string_view piece) {
  const MatchTable& t = *m.table;
  if (t.entries.empty()) {
    m.position += static_cast<std::int64_t>(piece.size());
    return;
  }
  if (t.dense) {
    const std::uint32_t* move = t.move.data();
    const std::uint8_t* cls = t.classOf.data();
    const std::uint32_t k = static_cast<std::uint32_t>(t.classes);
    std::uint32_t offset = m.offset;
    std::int32_t found = m.found;
    std::int32_t foundSolid = m.foundSolid;
    const char* p = piece.data();
    const size_t n = piece.size();
    // Runs of NUL bytes (a sparse file) leave the start state as it is and
    // are no part of the normalised text: skipped a word at a time.
    const bool skipNul = cls[0] == 0;
    for (size_t i = 0; i < n;) {
      if (offset == 0 && skipNul && i + 8 <= n) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w == 0) {
          i += 8;
          continue;
        }
      }
      const unsigned char c = static_cast<unsigned char>(p[i++]);
      const std::uint32_t mv = move[offset + cls[c]];
      offset = mv & ~kHasMatch;
      if (mv & kHasMatch) found = std::min(found, t.best[offset / k]);
      if (c != ' ' && c != 0) foundSolid = found;
    }
    m.offset = offset;
    m.found = found;
    m.foundSolid = foundSolid;
    m.position += static_cast<std::int64_t>(piece.size());
    return;
  }
  // String by string over the last bytes and this piece: an occurrence
  // that ends in the piece starts at most longest - 1 bytes before it.
  const size_t longest = t.longest;
  std::string window = m.tail;
  window.append(piece);
  const std::int64_t base =
      m.position - static_cast<std::int64_t>(m.tail.size());
  for (size_t i = 0; i < t.entries.size(); ++i) {
    if (m.firstEnd[i] >= 0) continue;
    const size_t at = window.find(t.entries[i].text);
    if (at != std::string::npos) {
      m.firstEnd[i] =
          base + static_cast<std::int64_t>(at + t.entries[i].text.size());
    }
  }
  const size_t keep = std::min(window.size(), longest > 0 ? longest - 1 : 0);
  m.tail.assign(window, window.size() - keep, keep);
  m.position += static_cast<std::int64_t>(piece.size());
}

std::int32_t MatchStreamFirst(const MatchStream& m, std::int64_t length) {
  if (m.table == nullptr || m.table->entries.empty()) return kNoMatch;
  if (m.table->dense) return m.foundSolid;
  for (size_t i = 0; i < m.firstEnd.size(); ++i) {
    if (m.firstEnd[i] >= 0 && m.firstEnd[i] <= length)
      return static_cast<std::int32_t>(i);
  }
  return kNoMatch;
}

void TakeMatchPiece(void* context, std::string_view piece) {
  FeedMatchStream(*static_cast<MatchStream*>(context), piece);
}

}  // namespace tmx
