// tmxreport --check: the problems of a configuration, one line each with its
// slot: match strings that can never win or never match, strings that match
// through the date digits, blank-padded and repeated strings, a date range
// that ends before it starts, and a log that cannot be read.
#pragma once

#include <string>

#include "config/config_store.h"

namespace tmx {

// Writes the problems to `out`; returns how many there are.
int CheckConfiguration(const CfgSlots& cfg, std::string& out);

}  // namespace tmx
