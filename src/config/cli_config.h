// The configuration a command-line mode works on. Unlike the full-screen
// program, which starts on empty settings when its file is missing, a mode
// refuses what it cannot read: there would be nothing to report on.
#pragma once

#include <string>

#include "config/config_store.h"

namespace tmx {

// Reads NAME.CFG into slots through the program's own configuration reader.
// On failure returns false with a one-line reason: the file is missing, or
// the reader refuses it (unreadable, not a regular file, too large), or it
// is not a configuration (a NUL byte, more than 650 lines).
bool LoadCliConfig(const std::string& configName, CfgSlots& slots,
                   std::string& error);

}  // namespace tmx
