#include "engine/match_stream.h"

#include <algorithm>
#include <cstring>

namespace tmx {

void StartMatchStream(MatchStream& s, const Matcher& m) {
  const size_t states = m.dense ? m.output.size() : 0;
  if (s.matcher != &m || s.seen.size() != states) {
    s.seen.assign(states, 0);
  } else {
    for (const auto& [state, end] : s.reached)
      s.seen[static_cast<size_t>(state)] = 0;
  }
  s.matcher = &m;
  s.position = 0;
  s.offset = 0;
  s.reached.clear();
  s.tail.clear();
  s.firstEnd.assign(m.dense ? 0 : m.entries.size(), -1);
}

namespace {

// The automaton over the piece. Only the first arrival at a state with a
// string ending there is noted: the strings of its suffix chain first end
// there.
void FeedAutomaton(MatchStream& s, std::string_view piece) {
  const Matcher& t = *s.matcher;
  const std::uint32_t* move = t.move.data();
  const std::uint8_t* cls = t.classOf.data();
  const std::uint32_t k = static_cast<std::uint32_t>(t.classes);
  std::uint32_t offset = s.offset;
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
    if ((mv & kHasMatch) == 0) continue;
    const std::uint32_t state = offset / k;
    if (s.seen[state] != 0) continue;
    s.seen[state] = 1;
    s.reached.emplace_back(static_cast<std::int32_t>(state),
                           s.position + static_cast<std::int64_t>(i));
  }
  s.offset = offset;
}

// String by string over the last bytes and this piece: an occurrence
// that ends in the piece starts at most longest - 1 bytes before it.
void FeedPlain(MatchStream& s, std::string_view piece) {
  const Matcher& t = *s.matcher;
  std::string window = s.tail;
  window.append(piece);
  const std::int64_t base =
      s.position - static_cast<std::int64_t>(s.tail.size());
  for (size_t i = 0; i < t.entries.size(); ++i) {
    if (s.firstEnd[i] >= 0) continue;
    const size_t at = window.find(t.entries[i].text);
    if (at != std::string::npos) {
      s.firstEnd[i] =
          base + static_cast<std::int64_t>(at + t.entries[i].text.size());
    }
  }
  const size_t keep =
      std::min(window.size(), t.longest > 0 ? t.longest - 1 : 0);
  s.tail.assign(window, window.size() - keep, keep);
}

// Calls take(entry) for every entry occurring in the first `length` bytes,
// in no particular order, an entry possibly more than once.
template <typename Take>
void EachOccurring(const MatchStream& s, std::int64_t length, Take&& take) {
  const Matcher& t = *s.matcher;
  for (std::int32_t e : t.empties) take(e);  // they occur in every text
  if (!t.dense) {
    for (size_t i = 0; i < s.firstEnd.size(); ++i) {
      if (s.firstEnd[i] >= 0 && s.firstEnd[i] <= length)
        take(static_cast<std::int32_t>(i));
    }
    return;
  }
  for (const auto& [state, end] : s.reached) {
    if (end > length) continue;
    for (std::int32_t d = t.output[state] != kNoMatch ? state
                                                      : t.dictLink[state];
         d >= 0; d = t.dictLink[d]) {
      for (std::int32_t e = t.output[d]; e >= 0;
           e = t.sameText[static_cast<size_t>(e)])
        take(e);
    }
  }
}

}  // namespace

void FeedMatchStream(MatchStream& s, std::string_view piece) {
  const Matcher& t = *s.matcher;
  if (!t.entries.empty()) {
    if (t.dense) {
      FeedAutomaton(s, piece);
    } else {
      FeedPlain(s, piece);
    }
  }
  s.position += static_cast<std::int64_t>(piece.size());
}

std::int32_t MatchStreamFirst(const MatchStream& s, std::int64_t length) {
  if (s.matcher == nullptr || s.matcher->entries.empty()) return kNoMatch;
  const Matcher& t = *s.matcher;
  std::int32_t found = t.empties.empty() ? kNoMatch : t.empties[0];
  if (t.dense) {
    // The lowest entry of a state's whole chain is its best.
    for (const auto& [state, end] : s.reached) {
      if (end <= length) found = std::min(found, t.best[state]);
    }
    return found;
  }
  EachOccurring(s, length, [&](std::int32_t e) { found = std::min(found, e); });
  return found;
}

std::uint32_t MatchStreamMask(const MatchStream& s, std::int64_t length) {
  if (s.matcher == nullptr || s.matcher->entries.size() > kMaskEntries)
    return 0;
  std::uint32_t found = 0;
  EachOccurring(s, length,
                [&](std::int32_t e) { found |= std::uint32_t{1} << e; });
  return found;
}

void MatchStreamEntries(const MatchStream& s, std::int64_t length,
                        std::vector<std::int32_t>& entries) {
  entries.clear();
  if (s.matcher == nullptr) return;
  std::vector<std::uint8_t> occurs(s.matcher->entries.size(), 0);
  EachOccurring(s, length,
                [&](std::int32_t e) { occurs[static_cast<size_t>(e)] = 1; });
  for (size_t i = 0; i < occurs.size(); ++i) {
    if (occurs[i] != 0) entries.push_back(static_cast<std::int32_t>(i));
  }
}

void TakeMatchPiece(void* context, std::string_view piece) {
  FeedMatchStream(*static_cast<MatchStream*>(context), piece);
}

}  // namespace tmx
