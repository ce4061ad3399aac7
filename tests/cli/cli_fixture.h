// Small configurations and logs on disk for the command-line modes, and the
// modes run on them as the program runs them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "cli/command_line.h"
#include "support/test_support.h"

namespace tmx::test {

// Settings for T.LOG over March 1991, monthly, commas, seconds, usage list;
// then the given slots.
inline CfgSlots MarchConfig(const std::map<int, std::string>& slots) {
  CfgSlots cfg;
  const char* settings[] = {
      "T.LOG", "03-01-91", "03-31-91",       "150",     " 60",     "0.085",
      "T.CSV", "Commas",   "CATEGORY/DATES", "Seconds", "Monthly", "Yes"};
  for (int k = 1; k <= 12; ++k) cfg[k] = settings[k - 1];
  for (const auto& [slot, text] : slots) cfg[slot] = text;
  return cfg;
}

struct ModeResult {
  int status = 0;
  std::string out;
  std::string err;
};

// Runs `tmxreport ARGS...` (an option first) in the current directory.
inline ModeResult RunMode(std::vector<const char*> args) {
  args.insert(args.begin(), "tmxreport");
  ModeResult r;
  r.status = RunCommandLine(
      ParseCommandLine(static_cast<int>(args.size()), args.data()), r.out,
      r.err);
  return r;
}

}  // namespace tmx::test
