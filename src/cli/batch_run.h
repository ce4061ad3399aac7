// tmxreport --report and --detail: the usage report and the detail listings
// without a terminal, for cron or a timer. The program's own steps do the
// work (ReportWithoutScreen, DetailWithoutScreen) on the run context opened
// here, with no screen drawn or waited on, so the printer text, the export
// file and TMXUSE.DAT are those of a run to a printer chosen at the
// destination menu, and each failure is the line that run shows.
#pragma once

#include <string>

#include "app/app.h"

namespace tmx {

enum class BatchRun { Report, Detail };

// The device of a report whose printer text goes nowhere (only the files).
inline constexpr const char* kNoPrinter = "NUL";

// Runs on the loaded configuration in app (app.configName set, and
// app.htmlFile when the report also makes the HTML file). `to` is LPT1, LPT2,
// a file the printer text is appended to, or empty for no printer text. The
// run's failures (RunFailures: a range without a day, a log that cannot be
// read, a refused or failed output), in the words the screen shows them,
// are returned one a line in `messages`, after the lines about printouts a
// kill had cut short, which were taken out of their files first. Returns the
// exit status: 0, or 1 when the run had any failure or printer output was
// lost.
int RunBatch(App& app, BatchRun which, const std::string& to,
             std::string& messages);

}  // namespace tmx
