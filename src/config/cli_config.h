// The configuration a command-line mode works on. Unlike the full-screen
// program, which starts on empty settings when its file is missing, a mode
// refuses what it cannot read: there would be nothing to report on.
#pragma once

#include <string>

#include "config/config_store.h"
#include "files/status.h"

namespace tmx {

// Reads NAME.CFG into slots, once, through the program's own configuration
// reader (ReadConfigFile). A Config failure, in the reader's words, when the
// file is missing ("FILE NAME.CFG CANNOT BE READ: NO SUCH FILE OR
// DIRECTORY"), when the reader refuses it (unreadable, not a regular file,
// too large), or when it is not a configuration ("FILE NAME.CFG IS NOT A
// CONFIGURATION FILE (BINARY DATA)", "... (MORE THAN 650 LINES)"); the slots
// are unchanged then.
Status LoadCliConfig(const std::string& configName, CfgSlots& slots);

}  // namespace tmx
