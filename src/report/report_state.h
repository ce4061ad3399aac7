// What one usage report run gathers while it reads the log, for the phases
// after the scan.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/config_slots.h"

namespace tmx {

struct RunTotals {
  std::array<std::int64_t, kCategories + 1> categorySeconds{};
  std::int64_t totalSeconds = 0;
  std::int32_t daysInUse = 0;
  std::string lastDay;      // date text of the last record in range
  std::int64_t bytesRead = 0;
  std::string currentDate;  // date text of the last record that had one
};

// Seconds per category and period: rows 1..count are periods, columns 1..21
// are "no category" and categories 1..20. Row 0 and column 0 hold the
// heading texts. A data cell is empty until something is added to it.
struct PeriodTable {
  int count = 0;       // number of period rows
  int perYear = 1;     // 52, 12, 4 or 1
  std::int32_t startKey = 0;
  char letter = 'T';   // summary letter used for the keys and labels
  std::string timeLabel;                    // row 0, column 0
  std::array<std::string, 22> headings;     // row 0, columns 1..21
  std::vector<std::string> labels;          // column 0, rows 1..count (index 0 unused)
  std::vector<std::int64_t> seconds;        // (count + 1) * 22 cells
  std::vector<bool> filled;                 // same shape

  std::size_t Cell(int row, int column) const {
    return static_cast<std::size_t>(row) * 22 + static_cast<std::size_t>(column);
  }
};

}  // namespace tmx
