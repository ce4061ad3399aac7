// The 650 text slots that hold every setting, category and search string,
// mirrored one slot per line in ConfigName + ".CFG".
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_ops.h"

namespace tmx {

inline constexpr int kSlotCount = 650;

// Slots 1..650; entry 0 is unused so slot numbers index directly.
using CfgSlots = std::array<std::string, kSlotCount + 1>;

// The configuration name from the program's arguments: joined by blanks,
// leading blanks and tabs removed, otherwise unchanged; "TMXREPT" if empty.
std::string ConfigNameFromArgs(int argc, const char* const* argv);
std::string ConfigFileName(std::string_view configName);

// A configuration larger than this is refused: a real one is some 30 KB.
inline constexpr long long kMaxConfigBytes = 4LL << 20;

// The configuration file read once, for the program and the modes alike:
// opened without blocking (a FIFO cannot hang the start), and only a regular
// file of at most kMaxConfigBytes is read.
struct ConfigFile {
  bool missing = false;  // there is no file of that name
  // One line naming the file and why it was not read ("FILE T.CFG IS NOT A
  // REGULAR FILE", "... CANNOT BE READ: reason", "... IS TOO LARGE FOR A
  // CONFIGURATION"); "" when it was read or is missing.
  std::string problem;
  std::string text;  // its bytes, when read
};
ConfigFile ReadConfigFile(std::string_view configName);

// Fills slots from the file, one line per slot (CR LF, CR or LF ends a line,
// Ctrl-Z ends the data). A missing file changes nothing; lines beyond 650 are
// ignored; slots without a line keep their texts. Only a regular file of at
// most kMaxConfigBytes is read, opened without blocking (a FIFO cannot hang
// the start). Returns "" when the file was read or does not exist, else one
// line naming the file and why it was not read; no slot changes then.
std::string LoadConfig(std::string_view configName, CfgSlots& slots);
void LoadConfigText(std::string_view text, CfgSlots& slots);

// The file's form of the slots: all 650, each followed by CR LF.
std::string ConfigText(const CfgSlots& slots);

// Writes all 650 slots, each followed by CR LF, to a temporary file in the
// same directory and renames it over the configuration file, so the old file
// stays whole if anything fails. Returns false on failure, with the errno
// in *error.
bool SaveConfig(std::string_view configName, const CfgSlots& slots,
                const FileOps& ops = {}, int* error = nullptr);
// The same form as a new configuration file: never over an existing one
// (false with EEXIST in *error then), and whole or not there at all.
bool CreateConfig(std::string_view configName, const CfgSlots& slots,
                  const FileOps& ops = {}, int* error = nullptr);

// How long a save waits for another run that holds the configuration's
// lock (a save takes milliseconds; a lock held longer is another program's).
inline constexpr int kConfigLockWaitMs = 3000;

// What a save of the changed slots found.
struct SlotSave {
  bool wrote = false;
  // Slots another run had changed since this one last read or wrote the
  // file, and this run changed too: this run's text was written.
  std::vector<int> replaced;
  std::string problem;  // one line when the save failed
};

// Saves the slots this run changed, those whose text differs from `known`
// (the file as this run last read or wrote it), onto the file as it is now,
// so two runs on one configuration keep each other's changes; where both
// changed a slot the later save wins. The file is read and replaced (by
// SaveConfig's safe replace) under an exclusive flock of the file itself,
// which every save takes. The other slots take the file's texts, in `slots`
// too; afterwards known == slots. Nothing changed: nothing is read or
// written. On failure `slots` and `known` are as they were.
SlotSave SaveChangedSlots(std::string_view configName, CfgSlots& known,
                          CfgSlots& slots, const FileOps& ops = {});

}  // namespace tmx
