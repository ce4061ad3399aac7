// fish's history file as log entries. Each entry is
//   - cmd: COMMAND
//     when: EPOCH
// followed by other indented lines (paths) that are not needed here. In the
// command, fish writes a backslash as \\ and a line break as \n. fish keeps
// no duration: EstimateElapsed gives one.
#pragma once

#include <string>
#include <string_view>

#include "logger/import.h"
#include "logger/input_file.h"

namespace tmx::logger {

// The command text of a "- cmd:" line with fish's escapes undone.
std::string UnescapeFish(std::string_view text);

// Every entry with a time; an entry without one, or a line of another form,
// counts as unreadable.
ParsedEntries ParseFishHistory(const LineSource& lines);
ParsedEntries ParseFishHistory(std::string_view bytes);

}  // namespace tmx::logger
