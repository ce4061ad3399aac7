// The one string search of every report: a list of strings in table order,
// compiled once, answering over a record text
// - which entry comes first in table order among those occurring in it
//   (the usage report: category 1's match strings in slot order, then
//   category 2's, ...; the first that occurs decides the category), and
// - which entries occur in it at all (the detail report's search strings,
//   and with their first positions the explanations of the command line).
// A record too long to hold is searched as it goes by (match_stream.h).
//
// The search compares byte for byte: the callers hand it the text as they
// compare it (the reader upper-cases every record; the strings are taken
// as stored).
//
// Classification runs once per record over logs of hundreds of megabytes, so
// the strings are compiled into one automaton that finds, in one pass, the
// lowest table index among all strings occurring in the text, and a filter
// of where a string can start that skips most of a text without a string.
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
  int category = 0;  // 1..20 for the usage report's entries, else 0
  int slot = 0;      // the configuration slot it came from, or 0
};

struct Matcher {
  std::vector<MatchEntry> entries;  // in table order
  // Automaton over byte classes: bytes that occur in no string share class 0.
  std::array<std::uint8_t, 256> classOf{};
  int classes = 1;
  std::vector<std::int32_t> next;  // state * classes + class -> state
  // The same moves as table offsets (state * classes), with kHasMatch set
  // when some string ends at the target: the search loop then needs one
  // load per byte.
  std::vector<std::uint32_t> move;
  std::vector<std::int32_t> best;    // lowest entry ending here, or kNoMatch
  std::vector<std::int32_t> depth;   // length of the state's string
  std::vector<std::int32_t> output;  // this state's own lowest entry, or kNoMatch
  std::vector<std::int32_t>
      dictLink;  // next state on the suffix chain with an output, or -1
  // With at most kMaskEntries entries: per state, bit i set when entry i
  // ends here (the detail report's question).
  std::vector<std::uint32_t> mask;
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
  // lowest of them (EntriesIn and the masks list them all).
  std::vector<std::int32_t> sameText;
  // Empty strings, which occur in every text, are kept out of the automaton
  // and the filter: their entries in table order, and as a mask.
  std::vector<std::int32_t> empties;
  std::uint32_t emptyMask = 0;
};

inline constexpr std::int32_t kNoMatch = 0x7fffffff;
inline constexpr std::uint32_t kHasMatch = 0x80000000u;
// The most entries the bit-mask questions answer for.
inline constexpr size_t kMaskEntries = 32;

// A matcher of the entries in the order given (their table order). An empty
// text occurs in every text, at every place (as std::string_view::find
// finds it).
void BuildMatcher(std::vector<MatchEntry> entries, Matcher& m);
// The same for plain strings (category and slot 0), as the detail report's
// search strings.
void BuildMatcher(const std::vector<std::string>& strings, Matcher& m);
// The usage report's: match strings 1 to 21 of every category k whose text
// is not empty once trailing blanks are removed, category by category.
void BuildCategoryMatcher(const CfgSlots& cfg, Matcher& m);

// The first question.
// The lowest entry index occurring in text, or kNoMatch.
std::int32_t FirstMatch(const Matcher& m, std::string_view text);
// The same for a text followed by kRecordPadding readable bytes (as a
// record is), found by the start filter: a text without a string costs a
// few cycles a byte, and only the strings that could start at a marked
// position are compared there.
std::int32_t FirstMatchPadded(const Matcher& m, std::string_view text);
// The same, counting only occurrences that start before position `limit`.
std::int32_t FirstMatchStartingBefore(const Matcher& m, std::string_view text,
                                      size_t limit);
// The category of the first entry occurring in the text, 0 when none does.
int Classify(const Matcher& m, std::string_view text);

// The second question.
// Bit i set when entry i occurs anywhere in text; for a matcher of at most
// kMaskEntries entries (0 for a larger one).
std::uint32_t MatchMask(const Matcher& m, std::string_view text);
// The same for a text followed by kRecordPadding readable bytes, found by
// the start filter (as FirstMatchPadded).
std::uint32_t MatchMaskPadded(const Matcher& m, std::string_view text);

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
void EntriesIn(const Matcher& m, std::string_view text, size_t from,
               size_t limit, std::vector<EntryHit>& hits);

}  // namespace tmx
