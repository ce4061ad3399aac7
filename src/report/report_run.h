// The REPORT entry of the main menu: one usage report run, from the
// destination menu through the scan, the export, the summary, the category
// table and the daily usage list.
#pragma once

#include <string>

#include "app/run_target.h"
#include "config/run_context.h"

namespace tmx {

struct App;

void ReportRun(App& app);

// The same run without a screen, for the command-line report: on a printer
// channel chosen beforehand ("LPT1", "LPT2" or "NUL"), on a run context
// whose opening succeeded (OpenRunContext on target.cfg), the engine's scan
// counts the log and the printers send the printout; the files and the
// printer bytes are those of the run to that printer from the menu. The
// target's screen is never used (a command-line run has none); nothing
// waits; what was refused or lost is in context.guard.
void ReportWithoutScreen(RunTarget& target, RunContext& context,
                         const std::string& device);

}  // namespace tmx
