// The REPORT entry of the main menu: one usage report run, from the
// destination menu through the scan, the export, the summary, the category
// table and the daily usage list.
#pragma once

#include <string>

#include "app/app.h"
#include "config/run_context.h"

namespace tmx {

void ReportRun(App& app);

// The same run on a device chosen beforehand ("CON", "LPT1" or "LPT2"),
// without the destination menu, on a run context opened beforehand
// (OpenRunContext on app.cfg): what the command-line report runs.
void ReportRunOn(App& app, RunContext& run, const std::string& device);

}  // namespace tmx
