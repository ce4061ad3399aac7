// How a run writes its output files without harming the user's data: the
// activity log and the configuration file are never replaced or appended to
// by an output, and every output is written the safe way (safe_file.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "files/safe_file.h"
#include "files/same_file.h"

namespace tmx {

struct OutputGuard {
  std::vector<std::string> keep;      // files no output may touch
  std::vector<std::string> warnings;  // one line per refused or failed output
  // The outputs the run has taken so far: target and what. No other output
  // of the run may write the same file (a report replacing the printer
  // file would take every printout it held; a printout appended to the
  // export would go with the export's replacement).
  std::vector<std::pair<std::string, std::string>> taken;
};

// True when target is one of the kept files, a file another output of the
// run has taken (one with another `what`), or a file that is not to be
// trusted with the user's data (own_file.h); then a one-line message naming
// what was not written and why is added to the warnings. Otherwise the
// output takes target.
bool RefuseOutput(OutputGuard& guard, const std::string& target,
                  const std::string& what);

// Adds the one-line message for an output that could not be written:
// what + " NOT WRITTEN: " + target + ": " + the reason.
void ReportFailedOutput(OutputGuard& guard, const std::string& target,
                        const std::string& what, int error);

}  // namespace tmx
