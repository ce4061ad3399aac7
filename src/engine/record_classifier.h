// Classifies log records fast: the commands of a real log repeat again and
// again, so what the match strings find in a command text is remembered, and
// only the first 18 characters (date, time and elapsed digits, which differ
// on every record) are searched each time.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/matcher.h"

namespace tmx {

struct RecordClassifier {
  static constexpr std::size_t kDefaultSets = std::size_t{1} << 11;  // 256 KB
  static constexpr std::size_t kMaxText = 56;
  struct alignas(64) Slot {             // one cache line
    char text[kMaxText] = {};           // the command, then any bytes
    std::uint32_t length = 0xffffffff;  // no command stored
    std::int32_t first = kNoMatch;      // lowest entry occurring in it
  };
  // Two slots a set, the one used last first. A new command takes the
  // second place, so the one-off commands of a log keep pushing each other
  // out while a command that came back holds the first.
  const Matcher* table = nullptr;
  std::vector<Slot> slots;
  std::size_t setMask = 0;
};

// sets: a power of two; tests use a few to make commands share them.
void StartClassifier(RecordClassifier& c, const Matcher& table,
                     std::size_t sets = RecordClassifier::kDefaultSets);

// The same category as Classify(table, text): the category of the lowest
// match entry occurring anywhere in the text, 0 when none does. The text
// must be followed by kRecordPadding readable bytes, as a record is.
// digitsRead: the caller found the first 16 characters to be digits
// (ReadRunDigits), so only the two after them are looked at again.
int ClassifyRecord(RecordClassifier& c, std::string_view text,
                   bool digitsRead = false);

}  // namespace tmx
