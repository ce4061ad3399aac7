// The usage report's scan on several threads: the log is cut into chunks
// that workers read with pread and count on their own; the scanning thread
// combines their results in log order, follows the parts that depend on
// order (days in use, the switch-on periods, the period rows), keeps the
// scan screen up to date and watches for Esc. The figures are those of a
// scan in one thread, whatever the number of workers.
#pragma once

#include "logdata/log_reader.h"
#include "report/log_scan.h"
#include "report/usage_run.h"
#include "ui/screen.h"

namespace tmx {

// Scans the regular file `opened` (OpenScan has opened it) with run.threads
// workers in chunks of run.chunkBytes. True when Esc ended the reading; the
// counted part is then exactly the log up to run.scanEnd.
bool ScanInParallel(Screen& s, UsageRun& run, ScanState& state,
                    const LogReader& opened);

}  // namespace tmx
