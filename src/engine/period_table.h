// The seconds per category and period that the export writes, and the
// period rule: which week, month, quarter or whole range a record's time is
// added to, and the labels of the periods.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/config_slots.h"
#include "config/config_store.h"
#include "config/report_settings.h"

namespace tmx {

// Seconds per category and period: rows 1..count are periods, columns 1..21
// are "no category" and categories 1..20. Row 0 and column 0 hold the
// heading texts. A data cell is empty until something is added to it.
inline constexpr int kPeriodColumns = kCategories + 2;  // with the time label

struct PeriodTable {
  int count = 0;    // number of period rows
  int perYear = 1;  // 52, 12, 4 or 1
  std::int32_t startKey = 0;
  char letter = 'T';      // summary letter used for the keys and labels
  std::string timeLabel;  // row 0, column 0
  std::array<std::string, kPeriodColumns> headings;  // row 0, columns 1..21
  std::vector<std::string> labels;    // column 0, rows 1..count (0 unused)
  std::vector<std::int64_t> seconds;  // (count + 1) * kPeriodColumns cells
  std::vector<bool> filled;           // same shape

  std::size_t Cell(int row, int column) const {
    return static_cast<std::size_t>(row) * kPeriodColumns +
           static_cast<std::size_t>(column);
  }
};

// The key of a date under the summary letter ('W', 'M', 'Q'; anything else
// counts as 'T', whose key is always 1).
std::int32_t PeriodKey(char letter, std::int32_t date);

// Sets the periods for the run: count = key(end) - key(start) + 1 (at least
// 1), the labels ("91 W 11", "05 M  1"), the time format label and the
// category headings from the configuration.
void PreparePeriods(const ReportSettings& settings, const CfgSlots& cfg,
                    PeriodTable& table);

// The period row (1..count) of a record date, 0 when it lies outside the
// periods.
int PeriodRow(const PeriodTable& table, std::int32_t date);

// Adds seconds to the cell of category c (0..20) for the record date; dates
// outside the periods are not added.
void AddToPeriod(PeriodTable& table, std::int32_t date, int category,
                 std::int64_t seconds);

void ClearPeriods(PeriodTable& table);

}  // namespace tmx
