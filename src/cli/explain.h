// tmxreport --explain: why a command goes to its category. For each text,
// the category, the match string that won and every other one that occurs
// in it but lost on table order, with where each occurs.
#pragma once

#include <string>
#include <vector>

#include "config/config_store.h"

namespace tmx {

// With texts: each taken as the log would hold it (read by the log reader,
// so upper-cased and cut at a comma); a text whose first 16 characters are
// digits is a whole record line, date, time and elapsed digits included.
// Without texts: the `top` commands with the most time in the date range of
// the settings, from the log. Returns the exit status: 0, or 1 with the
// reason in `error`.
int Explain(const CfgSlots& cfg, const std::vector<std::string>& texts,
            std::string& out, std::string& error, int top = 20);

}  // namespace tmx
