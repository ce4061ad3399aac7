// The matcher's search over a record too long to hold, whose bytes come in
// pieces (trailing blanks and NUL bytes included, log_reader.h): both of the
// matcher's questions, counting what occurs within the record's normalised
// length, which is known only once the record has gone by.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/matcher.h"

namespace tmx {

struct MatchStream {
  const Matcher* matcher = nullptr;
  std::int64_t position = 0;  // bytes taken so far
  std::uint32_t offset = 0;   // the automaton's state, as a table offset
  // Every state with a string ending there that the automaton reached, with
  // where it first did: the strings ending there first end at that place.
  std::vector<std::pair<std::int32_t, std::int64_t>> reached;
  std::vector<std::uint8_t> seen;  // per state: 1 when in `reached`
  // Without the automaton: the last bytes (one less than the longest
  // string) and where each string first ends, or -1.
  std::string tail;
  std::vector<std::int64_t> firstEnd;
};

// Starts the stream afresh for the next record.
void StartMatchStream(MatchStream& s, const Matcher& m);
void FeedMatchStream(MatchStream& s, std::string_view piece);
// The lowest entry occurring in the first `length` bytes, or kNoMatch.
std::int32_t MatchStreamFirst(const MatchStream& s, std::int64_t length);
// Bit i set when entry i occurs in the first `length` bytes; for a matcher
// of at most kMaskEntries entries (0 for a larger one).
std::uint32_t MatchStreamMask(const MatchStream& s, std::int64_t length);
// Every entry occurring in the first `length` bytes, in table order.
void MatchStreamEntries(const MatchStream& s, std::int64_t length,
                        std::vector<std::int32_t>& entries);
// For RecordPieces: context is a MatchStream.
void TakeMatchPiece(void* context, std::string_view piece);

}  // namespace tmx
