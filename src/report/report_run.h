// The REPORT entry of the main menu: one usage report run, from the
// destination menu through the scan, the export, the summary, the category
// table and the daily usage list.
#pragma once

#include <string>

#include "app/app.h"

namespace tmx {

void ReportRun(App& app);

// The same run on a device chosen beforehand ("CON", "LPT1" or "LPT2"),
// without the destination menu: what the command-line report runs.
void ReportRunOn(App& app, const std::string& device);

}  // namespace tmx
