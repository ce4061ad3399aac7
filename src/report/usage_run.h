// Everything one usage report run keeps from its start to its end; made
// afresh for every run so two runs in a row give the same figures.
#pragma once

#include <string>

#include "report/match_table.h"
#include "report/progress_screen.h"
#include "report/record_classifier.h"
#include "app/report_settings.h"
#include "report/period_table.h"
#include "report/report_state.h"
#include "report/switch_on.h"

namespace tmx {

struct UsageRun {
  std::string device;  // "CON", "LPT1" or "LPT2"
  ReportSettings settings;
  RunTotals totals;
  PeriodTable periods;
  MatchTable matches;
  RecordClassifier classifier;
  SwitchOnState usage;
  Progress progress;
};

}  // namespace tmx
