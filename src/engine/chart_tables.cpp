#include "engine/chart_tables.h"

#include <algorithm>

namespace tmx {

void PrepareChartTables(const ReportSettings& settings, const CfgSlots& cfg,
                        bool on, ChartTables& charts) {
  charts = ChartTables{};
  charts.on = on;
  if (!on) return;
  ReportSettings monthly = settings;
  monthly.summaryLetter = 'M';
  PreparePeriods(monthly, cfg, charts.months);
  // A start without its year excludes nothing: the days begin where a log's
  // dates can.
  const std::int32_t first = std::max(settings.startDay, kFirstLogDate);
  const std::int32_t last = std::min(settings.endDay, kLastLogDate);
  if (last < first) return;
  const std::int64_t count =
      std::int64_t{DayNumber(last)} - DayNumber(first) + 1;
  // A damaged month or day in a setting can say anything; a hundred years
  // of days is all a log holds.
  if (count <= 0 || count > 36600) return;
  charts.days.firstDate = first;
  charts.days.firstDay = DayNumber(first);
  charts.days.seconds.assign(static_cast<std::size_t>(count), 0);
  charts.days.used.assign(static_cast<std::size_t>(count), false);
}

}  // namespace tmx
