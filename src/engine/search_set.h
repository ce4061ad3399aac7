// All the search strings of a detail run found in one pass over a record:
// one automaton over byte classes gives, for every record, the set of
// strings that occur in it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tmx {

struct SearchSet {
  std::vector<std::string> strings;  // at most 32
  std::array<std::uint8_t, 256> classOf{};
  int classes = 1;
  std::vector<std::uint32_t> next;  // state * classes + class -> state
  std::vector<std::uint32_t>
      found;  // per state: the strings ending here (bit i)
  bool dense =
      false;  // false: too large for a table, strings searched one by one
};

// Builds the automaton for up to 32 non-empty strings.
void BuildSearchSet(const std::vector<std::string>& strings, SearchSet& set);

// Bit i set when strings[i] occurs anywhere in text.
std::uint32_t FindStrings(const SearchSet& set, std::string_view text);

// The same over a record too long to hold, whose bytes come in pieces
// (trailing blanks and NUL bytes included): what occurs within its
// normalised length counts.
struct SearchStream {
  const SearchSet* set = nullptr;
  std::int64_t position = 0;  // bytes taken so far
  std::uint32_t at = 0;
  std::uint32_t mask = 0;
  std::uint32_t maskSolid = 0;  // as of the last byte not a blank or NUL
  std::string tail;             // without the automaton: the last bytes
  std::array<std::int64_t, 32> firstEnd{};
};

void StartSearchStream(SearchStream& m, const SearchSet& set);
void FeedSearchStream(SearchStream& m, std::string_view piece);
std::uint32_t SearchStreamFound(const SearchStream& m, std::int64_t length);
// For RecordPieces: context is a SearchStream.
void TakeSearchPiece(void* context, std::string_view piece);

}  // namespace tmx
