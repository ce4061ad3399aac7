// The 650 text slots that hold every setting, category and search string,
// mirrored one slot per line in ConfigName + ".CFG".
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tmx {

inline constexpr int kSlotCount = 650;

// Slots 1..650; entry 0 is unused so slot numbers index directly.
using CfgSlots = std::array<std::string, kSlotCount + 1>;

// The configuration name from the program's arguments: joined by blanks,
// leading blanks and tabs removed, otherwise unchanged; "TMXREPT" if empty.
std::string ConfigNameFromArgs(int argc, const char* const* argv);
std::string ConfigFileName(std::string_view configName);

// Fills slots from the file, one line per slot (CR LF, CR or LF ends a line,
// Ctrl-Z ends the data). A missing file changes nothing; lines beyond 650 are
// ignored; slots without a line keep their texts.
void LoadConfig(std::string_view configName, CfgSlots& slots);
void LoadConfigText(std::string_view text, CfgSlots& slots);

// Writes all 650 slots, each followed by CR LF, to a temporary file in the
// same directory and renames it over the configuration file, so the old file
// stays whole if anything fails. Returns false on failure; callers do not
// report it.
bool SaveConfig(std::string_view configName, const CfgSlots& slots);

}  // namespace tmx
