// The scan screen and the reading of the log for a usage report: records in
// the date range are classified and their time added to their category, to
// the total and to their period; switch-on periods are followed.
#pragma once

#include "report/usage_run.h"
#include "ui/screen.h"

namespace tmx {

// Rows 4-25 of the scan screen with the category names (rows 1-3 are the
// progress box).
void DrawScanScreen(Screen& s, const CfgSlots& cfg);

// Reads the log named in the settings. False when the log is shorter than 18
// bytes or missing: the message and a key wait have then been shown. Esc
// ends the reading early; what was counted so far stands.
bool ScanLog(Screen& s, UsageRun& run);

// The final percentage of every category on the scan screen.
void ShowPercentages(Screen& s, const RunTotals& totals);

}  // namespace tmx
