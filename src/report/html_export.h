// The HTML report of a usage report run: what the scan gathers for it, and
// the file made from the run's own figures (output/html_report.h formats
// it), so that every number in it is the printout's and the export's.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "config/config_store.h"
#include "files/file_guard.h"
#include "files/file_ops.h"
#include "output/html_report.h"
#include "report/usage_run.h"

namespace tmx {

// More switch-on periods than this are not drawn one by one: the calendar
// shows their days instead.
inline constexpr std::size_t kTimelineRows = 100;
// More periods than this are folded into months, then quarters.
inline constexpr int kMostBars = 120;

// Before the scan (after PreparePeriods): with `on`, the run gathers the
// month and day tables and keeps the switch-on periods for the timeline;
// without, nothing is gathered.
void PrepareHtml(UsageRun& run, const CfgSlots& cfg, bool on);

// The report of a scanned run, taken before the export empties the period
// table.
HtmlReport MakeHtmlReport(const UsageRun& run, const CfgSlots& cfg);

// Writes MakeHtmlReport's file to `name` the safe way (a temporary file
// beside it, synced and renamed over it). A name the guard keeps, or a
// file that cannot be written, adds one line to the guard's warnings.
void WriteHtmlReport(const UsageRun& run, const CfgSlots& cfg,
                     const std::string& name, OutputGuard& guard,
                     mode_t newMode = 0666, const FileOps& ops = {});

}  // namespace tmx
