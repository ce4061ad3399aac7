// zsh's history file as log entries. With EXTENDED_HISTORY each entry is
//   : START:ELAPSED;COMMAND
// START in seconds since 1970, ELAPSED in seconds. A command of several lines
// goes on in the next line when a line ends in a backslash (zsh writes the
// line break that way). zsh stores the file "metafied": the byte 0x83
// followed by c stands for c ^ 0x20.
#pragma once

#include <string>
#include <string_view>

#include "logger/import.h"
#include "logger/input_file.h"

namespace tmx::logger {

// The file's bytes with zsh's metafication undone.
std::string UnmetafyZsh(std::string_view bytes);

// Every entry with a time; lines without one (history written without
// EXTENDED_HISTORY) count as unreadable. Line breaks inside a command stay
// in it; CommandText turns them into blanks.
ParsedEntries ParseZshHistory(const LineSource& lines);
ParsedEntries ParseZshHistory(std::string_view bytes);

}  // namespace tmx::logger
