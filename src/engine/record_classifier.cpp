#include "engine/record_classifier.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "logdata/characters.h"
#include "logdata/log_reader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tmx {

namespace {

static_assert(sizeof(RecordClassifier::Slot) == 64);

std::uint64_t Load(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// The bytes of p[0..n) in a word, zero above them (n < 8). The text's
// padding makes the whole word readable.
std::uint64_t LoadShort(const char* p, std::size_t n) {
  return Load(p) & ((std::uint64_t{1} << (8 * n)) - 1);
}

// A hash of the length and of up to 24 bytes from the start, the middle and
// the end, taken in parallel rather than chained: commands differ in their
// program name or their file names, and a collision costs only a search.
std::uint64_t Hash(const char* p, std::size_t n) {
  std::uint64_t a, b, c;
  if (n >= 8) {
    a = Load(p);
    b = Load(p + (n - 8) / 2);
    c = Load(p + n - 8);
  } else {
    a = LoadShort(p, n);
    b = c = 0;
  }
  std::uint64_t h = (a * 0xff51afd7ed558ccdull) ^ (b * 0xc4ceb9fe1a85ec53ull) ^
                    (c * 0x9E3779B97F4A7C15ull) ^ n;
  return h ^ (h >> 29) ^ (h >> 47);
}

// True when the slot holds exactly the n bytes at p (n <= kMaxText). The
// slot and the padded text are both read whole, without a branch on n.
bool Holds(const RecordClassifier::Slot& slot, const char* p, std::size_t n) {
  const std::uint64_t wanted = (std::uint64_t{1} << n) - 1;
#if defined(__SSE2__)
  std::uint64_t equal = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i a =
        _mm_load_si128(reinterpret_cast<const __m128i*>(slot.text + 16 * k));
    const __m128i b =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    equal |= std::uint64_t{static_cast<unsigned>(
                 _mm_movemask_epi8(_mm_cmpeq_epi8(a, b)))}
             << (16 * k);
  }
  return slot.length == n && (equal & wanted) == wanted;
#else
  (void)wanted;
  return slot.length == n && std::memcmp(slot.text, p, n) == 0;
#endif
}

// High bit set in each byte of w that is a digit or a blank, exactly.
std::uint64_t DigitOrBlankBytes(std::uint64_t w) {
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const std::uint64_t v = w ^ 0x3030303030303030ull;  // digits 0-9, blank 0x10
  const std::uint64_t digit =
      ~(((v & kLow7) + 0x7676767676767676ull) | v) & kHigh;
  const std::uint64_t b = v ^ 0x1010101010101010ull;  // blank 0
  const std::uint64_t blank = ~(((b & kLow7) + kLow7) | b | kLow7);
  return digit | blank;
}

bool IsDigitOrBlank(char c) { return c == ' ' || IsDigit(c); }

// True when every character before the command text is a digit or a blank;
// three overlapping words cover the 18 characters without a loop.
bool DigitsOrBlanks(std::string_view text, bool digitsRead) {
  if (digitsRead) {
    return (text.size() <= 16 || IsDigitOrBlank(text[16])) &&
           (text.size() <= 17 || IsDigitOrBlank(text[17]));
  }
  if (text.size() < kCommandStart) {
    for (unsigned char c : text) {
      if (c != ' ' && (c < '0' || c > '9')) return false;
    }
    return true;
  }
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const char* p = text.data();
  return (DigitOrBlankBytes(Load(p)) & DigitOrBlankBytes(Load(p + 8)) &
          DigitOrBlankBytes(Load(p + 10))) == kHigh;
}

std::int32_t FirstInCommand(RecordClassifier& c, const char* p, std::size_t n) {
  const std::string_view text(p, n);
  if (n > RecordClassifier::kMaxText) {
    return FirstMatchPadded(*c.table, text);
  }
  RecordClassifier::Slot* set = &c.slots[2 * (Hash(p, n) & c.setMask)];
  if (Holds(set[0], p, n)) return set[0].first;
  if (Holds(set[1], p, n)) {
    std::swap(set[0], set[1]);  // came back: it takes the first place
    return set[0].first;
  }
  RecordClassifier::Slot& slot = set[1];
  slot.first = FirstMatchPadded(*c.table, text);
  slot.length = static_cast<std::uint32_t>(n);
  // All of it, whatever n: the text's padding is readable, and Holds looks
  // at the first `length` bytes only.
  std::memcpy(slot.text, p, sizeof slot.text);
  return slot.first;
}

}  // namespace

void StartClassifier(RecordClassifier& c, const Matcher& table,
                     std::size_t sets) {
  c.table = &table;
  c.slots.assign(2 * sets, RecordClassifier::Slot{});
  c.setMask = sets - 1;
}

int ClassifyRecord(RecordClassifier& c, std::string_view text,
                   bool digitsRead) {
  const Matcher& t = *c.table;
  if (t.entries.empty()) return 0;
  // A string starting among the first 18 characters must start with one of
  // them, so when none can, only the command text needs looking at.
  std::int32_t first = t.digitsSafe && DigitsOrBlanks(text, digitsRead)
                           ? kNoMatch
                           : FirstMatchStartingBefore(t, text, kCommandStart);
  if (text.size() > kCommandStart) {
    first = std::min(first, FirstInCommand(c, text.data() + kCommandStart,
                                           text.size() - kCommandStart));
  }
  return first == kNoMatch
             ? 0
             : t.entries[static_cast<std::size_t>(first)].category;
}

}  // namespace tmx
