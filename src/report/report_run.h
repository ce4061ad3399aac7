// The REPORT entry of the main menu: one usage report run, from the
// destination menu through the scan, the export, the summary, the category
// table and the daily usage list.
#pragma once

#include "app/app.h"

namespace tmx {

void ReportRun(App& app);

}  // namespace tmx
