// The match strings of the twenty categories, and the classification of a
// record: the category of the first string in table order (category 1's
// strings in slot order, then category 2's, ...) that occurs anywhere in the
// record text.
//
// Classification runs once per record over logs of hundreds of megabytes, so
// the strings are compiled into one automaton that finds, in one pass, the
// lowest table index among all strings occurring in the text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_store.h"

namespace tmx {

struct MatchEntry {
  std::string text;  // as stored, trailing blanks included
  int category = 0;  // 1..20
  int slot = 0;      // the configuration slot it came from
};

struct MatchTable {
  std::vector<MatchEntry> entries;
  // Automaton over byte classes: bytes that occur in no string share class 0.
  std::array<std::uint8_t, 256> classOf{};
  int classes = 1;
  std::vector<std::int32_t> next;  // state * classes + class -> state
  // The same moves as table offsets (state * classes), with kHasMatch set
  // when some string ends at the target: the search loop then needs one
  // load per byte.
  std::vector<std::uint32_t> move;
  std::vector<std::int32_t> best;    // lowest entry ending here, or kNone
  std::vector<std::int32_t> depth;   // length of the state's string
  std::vector<std::int32_t> output;  // this state's own lowest entry, or kNone
  std::vector<std::int32_t>
      dictLink;        // next state on the suffix chain with an output
  bool dense = false;  // false: too large for a table; plain search instead
  // Where a string can start: one byte per hash of its first `gram` bytes
  // (the shortest string's length, at most 4; 0 when a string has one
  // byte, and then there is no filter). A text without a marked position
  // holds no string; at a marked one, the strings of that hash are compared.
  struct StartBucket {
    std::uint32_t bit = 0;
    std::uint16_t begin = 0, count = 0;  // in bucketEntries, lowest first
  };
  int gram = 0;
  size_t shortest = 0;                   // length of the shortest string
  size_t longest = 0;                    // and of the longest
  std::vector<std::uint8_t> startBytes;  // one byte a hash: 1 where marked
  std::vector<StartBucket> buckets;      // open addressing on the bit
  // A string as the filter compares it: its first 8 bytes (zero above its
  // length) in one word, the rest only when it is longer.
  struct StartEntry {
    std::uint64_t head = 0;
    std::uint64_t headMask = 0;
    std::uint32_t length = 0;
    std::int32_t entry = 0;
  };
  std::vector<StartEntry> bucketEntries;
  // No string starts with a digit or a blank, so none can start inside the
  // date, time and elapsed digits of a record.
  bool digitsSafe = true;
  // The next entry with the same text, or -1: the automaton knows only the
  // lowest of them (EntriesIn lists them all).
  std::vector<std::int32_t> sameText;
};

inline constexpr std::int32_t kNoMatch = 0x7fffffff;
inline constexpr std::uint32_t kHasMatch = 0x80000000u;

// Entries from match strings 1 to 21 of every category k whose text is not
// empty once trailing blanks are removed.
void BuildMatchTable(const CfgSlots& cfg, MatchTable& table);

// The same as FirstMatch for a text followed by kRecordPadding readable
// bytes (as a record is), found by the start filter: a text without a string
// costs a few cycles a byte, and only the strings that could start at a
// marked position are compared there.
std::int32_t FirstMatchPadded(const MatchTable& table, std::string_view text);

// The lowest entry index occurring in text, or kNoMatch.
std::int32_t FirstMatch(const MatchTable& table, std::string_view text);
// The same, counting only occurrences that start before position `limit`.
std::int32_t FirstMatchStartingBefore(const MatchTable& table,
                                      std::string_view text, size_t limit);

// The category (1..20) of the record text, 0 when nothing matches.
int Classify(const MatchTable& table, std::string_view text);

// One entry found in a text, for the explanations of the command line: where
// it first occurs, and whether it also occurs starting at or after `from`.
struct EntryHit {
  std::int32_t entry = 0;
  size_t first = 0;  // 0-based start of the first occurrence
  bool atOrAfter = false;
};

// Every entry occurring in text, in table order, counting only occurrences
// that start before `limit`; each entry once. For the command-line modes,
// not the scan: one pass of the automaton, following every string that
// ends at each place.
void EntriesIn(const MatchTable& table, std::string_view text, size_t from,
               size_t limit, std::vector<EntryHit>& hits);

// The same search over a record too long to hold, whose bytes come in
// pieces (trailing blanks and NUL bytes included): what occurs within its
// normalised length counts.
struct MatchStream {
  const MatchTable* table = nullptr;
  std::int64_t position = 0;  // bytes taken so far
  std::uint32_t offset = 0;   // the automaton's state, as a table offset
  std::int32_t found = kNoMatch;
  std::int32_t foundSolid = kNoMatch;  // as of the last byte not a blank or NUL
  // Without the automaton: the last bytes (one less than the longest
  // string) and where each string first ends.
  std::string tail;
  std::vector<std::int64_t> firstEnd;
};

void StartMatchStream(MatchStream& m, const MatchTable& table);
void FeedMatchStream(MatchStream& m, std::string_view piece);
// The lowest entry occurring in the first `length` bytes, or kNoMatch.
std::int32_t MatchStreamFirst(const MatchStream& m, std::int64_t length);
// For RecordPieces: context is a MatchStream.
void TakeMatchPiece(void* context, std::string_view piece);

}  // namespace tmx
