// tmxreport --report and --detail: the usage report and the detail listings
// without a terminal, for cron or a timer. The program's own steps do the
// work (ReportWithoutScreen, DetailWithoutScreen) on the run context opened
// here and on a run target with no screen, so the printer text, the export
// file and TMXUSE.DAT are those of a run to a printer chosen at the
// destination menu, and each failure is the line that run shows.
#pragma once

#include <string>

#include "config/config_store.h"
#include "files/file_ops.h"

namespace tmx {

enum class BatchRun { Report, Detail };

// The device of a report whose printer text goes nowhere (only the files).
inline constexpr const char* kNoPrinter = "NUL";

// What a command-line run is given: the loaded configuration and the name
// it was loaded by, the HTML report the usage report also makes (empty:
// none), how the files are written and how many threads read the log.
struct BatchSetup {
  CfgSlots cfg;
  std::string configName = "TMXREPT";
  std::string htmlFile;
  FileOps files{};
  int scanThreads = 1;
  long long scanChunkBytes = 0;  // 0: the usual size
};

// Runs on setup's configuration. `to` is LPT1, LPT2, a file the printer
// text is appended to, or empty for no printer text. The run's failures
// (RunFailures: a range without a day, a log that cannot be read, a refused
// or failed output), in the words the screen shows them, are returned one a
// line in `messages`, after the lines about printouts a kill had cut short,
// which were taken out of their files first. Returns the exit status: 0, or
// 1 when the run had any failure or printer output was lost.
int RunBatch(BatchSetup& setup, BatchRun which, const std::string& to,
             std::string& messages);

}  // namespace tmx
