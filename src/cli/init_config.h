// tmxreport --init: a first configuration for a new user, so the first
// report already sorts the time into categories.
#pragma once

#include <string>

namespace tmx {

// Writes NAME.CFG with the starter configuration for `year`, never over an
// existing file. Says in `out` what it wrote and what to do next; on
// failure returns 1 with the reason in one line in `error`.
int InitConfig(const std::string& configName, int year, std::string& out,
               std::string& error);

}  // namespace tmx
