// The command line of tmxreport. Without an option it names a configuration
// and starts the full-screen program; an option (an argument that begins
// with "--") chooses one of the modes that run without a terminal.
#pragma once

#include <string>
#include <vector>

namespace tmx {

enum class CliMode {
  Interactive,  // no option: the full-screen program
  Help,
  Version,
  Explain,
  Uncategorised,
  Check,
  Report,
  Detail,
  Init,
};

struct CliOptions {
  CliMode mode = CliMode::Interactive;
  std::string configName = "TMXREPT";
  std::vector<std::string> texts;  // --explain: the command texts
  // The terminal's locale is UTF-8: the code page 437 text of the log and
  // the configuration is printed in UTF-8, and --explain's texts are read
  // from it (set by main from the environment, not by the parser).
  bool utf8 = false;
  int top = 20;                    // --uncategorised: programs listed
  std::string to = "LPT1";         // --report, --detail: LPT1, LPT2 or a file
  // --html: the HTML report's file. Alone it makes a report run whose
  // printer text goes nowhere (to is then empty) unless --to names one.
  std::string html;
  std::string error;               // a usage error, one line; empty when none
};

// The interactive program takes every argument as its configuration name
// (joined by blanks), unless the first argument begins with "--": then the
// arguments are options. "--" alone ends the options, so `tmxreport -- NAME`
// opens a configuration whatever its name. A first argument "-h" is --help.
CliOptions ParseCommandLine(int argc, const char* const* argv);

// The text --help prints.
std::string UsageText();
// The line --version prints.
std::string VersionText();

}  // namespace tmx
