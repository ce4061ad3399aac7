// tmxreport --uncategorised: where the time under * NO CATEGORY * goes, by
// program and by command, with a match string that would catch each program
// and what else that string would catch.
#pragma once

#include <string>
#include <string_view>

#include "config/config_store.h"

namespace tmx {

// The program of a command line: its first word without the path and the
// extension ("C:\DOS\EDIT.COM X.TXT" -> "EDIT").
std::string ProgramOf(std::string_view command);

// The `top` programs with the most uncategorised time in the date range of
// the settings. Returns the exit status: 0, or 1 with the reason in `error`.
int Uncategorised(const CfgSlots& cfg, int top, std::string& out,
                  std::string& error);

}  // namespace tmx
