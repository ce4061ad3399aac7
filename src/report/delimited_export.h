// The period table written as a delimited text file for spreadsheets.
#pragma once

#include <cstdint>
#include <string>

#include "config/report_settings.h"
#include "files/file_guard.h"
#include "engine/period_table.h"

namespace tmx {

// A data cell as the export writes it: seconds, whole minutes ('M') or
// HHHH:MM ('H'); empty when that is zero.
std::string ExportDataText(char timeFormat, std::int64_t seconds);

// Writes the table to the export name (commas or 15-character columns; one
// line per column for layout 'D', else one per row; data in seconds, whole
// minutes or HHHH:MM), then empties the table. The file is built in a
// temporary file beside it and renamed over it, so a failure leaves any old
// file whole. An empty name writes nothing; a name the guard keeps, or a
// file that cannot be written, adds one line to the guard's warnings. A new
// file gets newMode as the umask allows it.
void WriteExport(const ReportSettings& settings, PeriodTable& table,
                 OutputGuard& guard, mode_t newMode = 0666,
                 const FileOps& ops = {});

}  // namespace tmx
