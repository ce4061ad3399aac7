// One run of the detail report: the destination menu, then for each
// non-empty search string a listing of the log records in the date range of
// the settings that contain it, with the count of days and the elapsed total.
#pragma once

#include <string>

#include "app/app.h"
#include "config/run_context.h"

namespace tmx {

// Returns to the main menu when every listing is done, when the destination
// menu is left with any key but Enter, when the log is empty, or at once when
// Esc is pressed between two records.
void DetailRun(App& app);

// The listings on a device chosen beforehand ("CON", "LPT1" or "LPT2"),
// without the destination menu, on a run context opened beforehand
// (OpenRunContext on app.cfg): what the command-line detail report runs.
void DetailRunOn(App& app, RunContext& run, const std::string& device);

}  // namespace tmx
