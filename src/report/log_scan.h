// The scan screen of a usage report: the log the run context opened is
// counted by the engine's scan (engine/scan.h); this draws the
// category rows, the progress box and the percentages from what the scan
// hands it, and turns Esc into the scan's stop. It counts nothing itself.
#pragma once

#include "engine/count.h"
#include "logdata/log_reader.h"
#include "report/usage_run.h"
#include "ui/screen.h"

namespace tmx {

// Rows 4-25 of the scan screen with the category names (rows 1-3 are the
// progress box).
void DrawScanScreen(Screen& s, const CfgSlots& cfg);

// Reads the log the run context opened (and closes it). Esc ends the
// reading early; what was counted so far stands, and run.scanEnd says where
// in the log it stopped. With run.threads above 1 a regular file is read by
// that many workers at once; the results are the same.
void ScanLog(Screen& s, UsageRun& run, LogReader& opened);

// The final percentage of every category on the scan screen.
void ShowPercentages(Screen& s, const RunTotals& totals);

}  // namespace tmx
