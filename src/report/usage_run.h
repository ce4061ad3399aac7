// Everything one usage report run keeps from its start to its end; made
// afresh for every run so two runs in a row give the same figures.
#pragma once

#include <string>

#include "config/report_settings.h"
#include "engine/chart_tables.h"
#include "engine/count.h"
#include "engine/matcher.h"
#include "engine/period_table.h"
#include "engine/switch_on.h"
#include "report/progress_screen.h"

namespace tmx {

struct UsageRun {
  std::string device;  // "CON", "LPT1" or "LPT2"
  ReportSettings settings;
  RunTotals totals;
  PeriodTable periods;
  ChartTables charts;  // for the HTML report; off unless it is written
  Matcher matches;
  SwitchOnState usage;
  Progress progress;
  int threads = 1;  // readers of the log at once; 1 reads it in one thread
  std::int64_t chunkBytes = std::int64_t{4} << 20;  // what one worker takes
  // Where the scan stopped: the end of the last record counted (after Esc,
  // the report covers exactly the log up to here).
  std::int64_t scanEnd = 0;
};

}  // namespace tmx
