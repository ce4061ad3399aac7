// What the HTML report draws beyond the printout's figures, gathered by the
// same scan: the seconds per category and month (a range too long to draw
// week by week is drawn by month or quarter, folded exactly from these) and
// the seconds of program runs per day (the calendar). Both are sized by the
// date range, not by the log, so memory stays small on any log.
#pragma once

#include <cstdint>
#include <vector>

#include "config/config_store.h"
#include "config/report_settings.h"
#include "logdata/date_time.h"
#include "engine/period_table.h"

namespace tmx {

// Every record date lies between 1 January 1980 and 31 December 2079, the
// years a record's two digits can say.
inline constexpr std::int32_t kFirstLogDate = 800101;
inline constexpr std::int32_t kLastLogDate = 1791231;

struct DayTable {
  std::int32_t firstDate = 0;  // DateNumber of day 0
  std::int32_t firstDay = 0;   // its day number
  std::vector<std::int64_t> seconds;
  std::vector<bool> used;  // a record of that day was in range
};

struct ChartTables {
  bool on = false;  // gathered only for a run that writes the HTML report
  PeriodTable months;
  DayTable days;
};

// Sets the tables up for the settings' range (the days within the years a
// log can hold); with on false they stay empty and the scan skips them.
void PrepareChartTables(const ReportSettings& settings, const CfgSlots& cfg,
                        bool on, ChartTables& charts);

// The index of a record date in the day table, -1 outside it.
inline int DayIndex(const DayTable& days, std::int32_t date) {
  const std::int64_t i = std::int64_t{DayNumber(date)} - days.firstDay;
  return i >= 0 && i < static_cast<std::int64_t>(days.seconds.size())
             ? static_cast<int>(i)
             : -1;
}

inline void AddToMonth(ChartTables& charts, int monthRow, int category,
                       std::int64_t seconds) {
  if (monthRow == 0) return;
  const std::size_t cell = charts.months.Cell(monthRow, category + 1);
  charts.months.seconds[cell] += seconds;
  charts.months.filled[cell] = true;
}

inline void AddToDay(ChartTables& charts, int dayIndex, std::int64_t seconds) {
  if (dayIndex >= 0)
    charts.days.seconds[static_cast<std::size_t>(dayIndex)] += seconds;
}

}  // namespace tmx
