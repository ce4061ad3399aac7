// The modes of tmxreport that run without a terminal, chosen by an option.
#pragma once

#include <string>

#include "cli/options.h"

namespace tmx {

// Runs the mode of the options (not the interactive one) and returns the
// exit status: 0 done, 1 a failure, 2 a usage error. What the mode prints
// goes to `out`; a failure is said in one line in `err`.
int RunCommandLine(const CliOptions& options, std::string& out,
                   std::string& err);

}  // namespace tmx
