// bash's history file as log entries. With HISTTIMEFORMAT set, bash writes
// a line "#EPOCH" (seconds since 1970) before each entry; the lines after it
// up to the next such line are the entry (several when the command had
// several lines and lithist was on), as bash itself reads them back. bash
// keeps no duration: EstimateElapsed gives one.
#pragma once

#include <string_view>

#include "logger/import.h"
#include "logger/input_file.h"

namespace tmx::logger {

// Entries with a time; lines before the first "#EPOCH" line have none and
// are left out and counted (leftOut).
ParsedEntries ParseBashHistory(const LineSource& lines);
ParsedEntries ParseBashHistory(std::string_view bytes);

}  // namespace tmx::logger
