// One run of the detail report: the destination menu, then for each
// non-empty search string a listing of the log records in the date range of
// the settings that contain it, with the count of days and the elapsed total.
#pragma once

#include <string>

#include "app/run_target.h"
#include "config/run_context.h"

namespace tmx {

struct App;

// Returns to the main menu when every listing is done, when the destination
// menu is left with any key but Enter, when the log is empty, or at once when
// Esc is pressed between two records.
void DetailRun(App& app);

// The listings without a screen, for the command-line detail report: on a
// printer channel chosen beforehand ("LPT1", "LPT2" or "NUL"), on a run
// context whose opening succeeded (OpenRunContext on target.cfg); the
// printer bytes are those of the run to that printer from the menu. The
// target's screen is never drawn on and nothing waits; a target without a
// screen (a command-line run) looks for no Esc either. What was refused or
// lost is in run.guard.
void DetailWithoutScreen(RunTarget& target, RunContext& run,
                         const std::string& device);

}  // namespace tmx
