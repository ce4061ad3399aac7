// atuin's history database as log entries: the table history, one row per
// command, with its start (timestamp) and duration in nanoseconds. Rows
// that atuin marks deleted (deleted_at set, in databases of atuin 14 on)
// are left out; a duration atuin does not know (negative: still running, or
// imported from a plain history file) gives elapsed 0.
#pragma once

#include <string>

#include "logger/import.h"

namespace tmx::logger {

// Reads the database read-only (atuin may write to it meanwhile). False
// when it cannot be read (missing, locked, not SQLite, no history table),
// with one line naming the file in *error.
bool ReadAtuin(const std::string& path, ParsedEntries& parsed,
               std::string* error);

}  // namespace tmx::logger
