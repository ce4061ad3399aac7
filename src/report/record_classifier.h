// Classifies log records fast: the commands of a real log repeat again and
// again, so what the match strings find in a command text is remembered, and
// only the first 18 characters (date, time and elapsed digits, which differ
// on every record) are searched each time.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "report/match_table.h"

namespace tmx {

struct RecordClassifier {
  static constexpr std::size_t kSlots = std::size_t{1} << 12;  // 256 KB, within a core's cache
  static constexpr std::size_t kMaxText = 56;
  struct alignas(64) Slot {  // one cache line
    std::uint32_t length = 0xffffffff;  // no command stored
    std::int32_t first = kNoMatch;      // lowest entry occurring in it
    char text[kMaxText];
  };
  const MatchTable* table = nullptr;
  std::vector<Slot> slots;
};

void StartClassifier(RecordClassifier& c, const MatchTable& table);

// The same category as Classify(table, text): the category of the lowest
// match entry occurring anywhere in the text, 0 when none does.
int ClassifyRecord(RecordClassifier& c, std::string_view text);

}  // namespace tmx
