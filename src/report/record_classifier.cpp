#include "report/record_classifier.h"

#include <algorithm>
#include <cstring>

namespace tmx {

namespace {

// Where the command text starts; what comes before is digits on every
// well-formed record.
constexpr std::size_t kCommandStart = 18;

std::uint64_t Load(const char* p, std::size_t n) {
  std::uint64_t v = 0;
  std::memcpy(&v, p, n);
  return v;
}

// The last n (1..7) bytes ending at p + n, built from fixed-size loads so no
// library call is made for them.
std::uint64_t LoadTail(const char* p, std::size_t n) {
  std::uint64_t v = 0;
  if (n & 4) {
    v = Load(p, 4);
    p += 4;
  }
  if (n & 2) {
    v = (v << 16) | Load(p, 2);
    p += 2;
  }
  if (n & 1) v = (v << 8) | static_cast<unsigned char>(*p);
  return v;
}

// A hash of the length and of up to 24 bytes from the start, the middle and
// the end, taken in parallel rather than chained: commands differ in their
// program name or their file names, and a collision costs only a search.
std::uint64_t Hash(std::string_view s) {
  const std::size_t n = s.size();
  const char* p = s.data();
  std::uint64_t a, b, c;
  if (n >= 8) {
    a = Load(p, 8);
    b = Load(p + (n - 8) / 2, 8);
    c = Load(p + n - 8, 8);
  } else {
    a = LoadTail(p, n);
    b = c = 0;
  }
  std::uint64_t h = (a * 0xff51afd7ed558ccdull) ^ (b * 0xc4ceb9fe1a85ec53ull) ^
                    (c * 0x9E3779B97F4A7C15ull) ^ n;
  return h ^ (h >> 29) ^ (h >> 47);
}

// The same n bytes at a and b; n is small, so no library call is made.
bool SameBytes(const char* a, const char* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    if (Load(a + i, 8) != Load(b + i, 8)) return false;
  }
  return i == n || LoadTail(a + i, n - i) == LoadTail(b + i, n - i);
}

// High bit set in each byte of w that is a digit or a blank, exactly.
std::uint64_t DigitOrBlankBytes(std::uint64_t w) {
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const std::uint64_t v = w ^ 0x3030303030303030ull;  // digits 0-9, blank 0x10
  const std::uint64_t digit = ~(((v & kLow7) + 0x7676767676767676ull) | v) & kHigh;
  const std::uint64_t b = v ^ 0x1010101010101010ull;  // blank 0
  const std::uint64_t blank = ~(((b & kLow7) + kLow7) | b | kLow7);
  return digit | blank;
}

// True when every character before the command text is a digit or a blank;
// three overlapping words cover the 18 characters without a loop.
bool DigitsOrBlanks(std::string_view text) {
  if (text.size() < kCommandStart) {
    for (unsigned char c : text) {
      if (c != ' ' && (c < '0' || c > '9')) return false;
    }
    return true;
  }
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const char* p = text.data();
  return (DigitOrBlankBytes(Load(p, 8)) & DigitOrBlankBytes(Load(p + 8, 8)) &
          DigitOrBlankBytes(Load(p + 10, 8))) == kHigh;
}

std::int32_t FirstInCommand(RecordClassifier& c, std::string_view command) {
  if (command.size() > RecordClassifier::kMaxText) return FirstMatch(*c.table, command);
  RecordClassifier::Slot& slot = c.slots[Hash(command) & (RecordClassifier::kSlots - 1)];
  if (slot.length == command.size() &&
      SameBytes(slot.text, command.data(), command.size())) {
    return slot.first;
  }
  slot.first = FirstMatch(*c.table, command);
  slot.length = static_cast<std::uint32_t>(command.size());
  std::memcpy(slot.text, command.data(), command.size());
  return slot.first;
}

}  // namespace

void StartClassifier(RecordClassifier& c, const MatchTable& table) {
  c.table = &table;
  c.slots.assign(RecordClassifier::kSlots, RecordClassifier::Slot{});
}

int ClassifyRecord(RecordClassifier& c, std::string_view text) {
  const MatchTable& t = *c.table;
  if (t.entries.empty()) return 0;
  // A string starting among the first 18 characters must start with one of
  // them, so when none can, only the command text needs looking at.
  std::int32_t first = t.digitsSafe && DigitsOrBlanks(text)
                           ? kNoMatch
                           : FirstMatchStartingBefore(t, text, kCommandStart);
  if (text.size() > kCommandStart) {
    first = std::min(first, FirstInCommand(c, text.substr(kCommandStart)));
  }
  return first == kNoMatch ? 0 : t.entries[static_cast<std::size_t>(first)].category;
}

}  // namespace tmx
