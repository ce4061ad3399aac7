// The usage report's reading of the log: the run's rules and tables handed
// to the engine's scan (engine/scan.h), watched by the scan screen or by
// nothing (the report without a screen). One setup for both, so both count
// the same.
#pragma once

#include "engine/count.h"
#include "engine/scan.h"
#include "logdata/log_reader.h"
#include "report/usage_run.h"

namespace tmx {

// Counts the log `opened` holds into `whole` (which gets the run's period
// table, chart tables and switch-on periods) with run.threads workers, then
// sets run.totals and run.scanEnd. A stop by the watch ends it on a whole
// record.
ScanStop CountUsage(UsageRun& run, LogReader& opened, const ScanWatch& watch,
                    ScanCount& whole);

}  // namespace tmx
