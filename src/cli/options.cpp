#include "cli/options.h"

#include <string_view>

#include "config/config_store.h"

namespace tmx {

namespace {

// A whole number from 1 to 999999, nothing else.
bool ParseCount(const std::string& text, int& value) {
  if (text.empty() || text.size() > 6) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < 1) return false;
  value = v;
  return true;
}

// What the parse found besides the mode.
struct Given {
  bool top = false;
  bool to = false;
  bool config = false;
  bool html = false;
};

// An option's value taken into the options: "" when it is one, else the
// usage error.
using TakeValue = std::string (*)(const std::string& value, CliOptions& o,
                                  Given& given);

std::string TakeConfig(const std::string& value, CliOptions& o, Given& given) {
  if (value.find_first_not_of(" \t") == std::string::npos)
    return "option --config needs a configuration name";
  o.configName = value;
  given.config = true;
  return "";
}

std::string TakeTop(const std::string& value, CliOptions& o, Given& given) {
  if (!ParseCount(value, o.top))
    return "option --top needs a whole number of at least 1, not \"" + value +
           "\"";
  given.top = true;
  return "";
}

std::string TakeTo(const std::string& value, CliOptions& o, Given& given) {
  if (value.empty()) return "option --to needs a file name, LPT1 or LPT2";
  o.to = value;
  given.to = true;
  return "";
}

std::string TakeHtml(const std::string& value, CliOptions& o, Given& given) {
  if (value.empty()) return "option --html needs a file name";
  o.html = value;
  given.html = true;
  return "";
}

// One option of the command line: a mode it chooses, or a value it takes
// (as the next argument or after "="), and its lines in --help.
struct Option {
  std::string_view name;
  CliMode mode;            // what a mode option chooses
  TakeValue take;          // a value option's setter; nullptr for a mode
  std::string_view label;  // the help's left column; "" when not listed
  std::string_view help;   // the help's right column, lines ending in "\n"
};

// In the order --help lists them.
constexpr Option kOptions[] = {
    {"-h", CliMode::Help, nullptr, "", ""},
    {"--help", CliMode::Help, nullptr, "", ""},
    {"--version", CliMode::Version, nullptr, "", ""},
    {"--explain", CliMode::Explain, nullptr, "--explain",
     "the category each TEXT goes to (a command line, or a\n"
     "whole log line), the match string that won and those\n"
     "that lost; with no TEXT, the 20 commands with the most\n"
     "time in the date range\n"},
    {"--uncategorised", CliMode::Uncategorised, nullptr, "--uncategorised",
     "the time under * NO CATEGORY * by program and command,\n"
     "with a match string that would catch each program\n"
     "(--top N programs, default 20)\n"},
    {"--uncategorized", CliMode::Uncategorised, nullptr, "", ""},
    {"--check", CliMode::Check, nullptr, "--check",
     "the configuration's problems, one line each; exit\n"
     "status 1 when there are any\n"},
    {"--report", CliMode::Report, nullptr, "--report",
     "the usage report as a run to a printer writes it,\n"
     "with the export file and TMXUSE.DAT\n"},
    {"--detail", CliMode::Detail, nullptr, "--detail",
     "the detail listings as a run to a printer writes them\n"},
    {"--to", CliMode::Interactive, TakeTo, "--to FILE",
     "where the printer text goes, appended (default LPT1)\n"},
    {"--html", CliMode::Interactive, TakeHtml, "--html FILE",
     "the report also as one HTML file with charts (replaced);\n"
     "alone, without --report, nothing is printed unless\n"
     "--to says where\n"},
    {"--init", CliMode::Init, nullptr, "--init [NAME]",
     "writes a new NAME.CFG (default TMXREPT.CFG) with 20\n"
     "categories of common Linux programs, tmxlog's log and\n"
     "this year; an existing file is never replaced\n"},
    {"--config", CliMode::Interactive, TakeConfig, "", ""},
    {"--top", CliMode::Interactive, TakeTop, "", ""},
};

const Option* FindOption(std::string_view name) {
  for (const Option& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// The listed options, each line of its help beside or below its label.
std::string OptionsHelp() {
  constexpr std::size_t kLabelWidth = 17;
  std::string text;
  for (const Option& option : kOptions) {
    if (option.label.empty()) continue;
    std::string left = "  " + std::string(option.label);
    left.resize(2 + kLabelWidth, ' ');
    for (std::size_t at = 0; at < option.help.size();) {
      const std::size_t end = option.help.find('\n', at) + 1;
      text += left + std::string(option.help.substr(at, end - at));
      left.assign(2 + kLabelWidth, ' ');
      at = end;
    }
  }
  return text;
}

// The arguments when they are no options: the configuration's name, or -h.
// False when the first argument begins the options.
bool NoOptions(int argc, const char* const* argv, CliOptions& o) {
  // The short form everyone tries first; a configuration called -h is
  // still opened by `tmxreport -- -h`.
  if (argc >= 2 && std::string_view(argv[1]) == "-h") {
    o.mode = CliMode::Help;
  } else if (argc < 2 || std::string_view(argv[1]).substr(0, 2) != "--") {
    o.configName = ConfigNameFromArgs(argc, argv);
  } else if (std::string_view(argv[1]) == "--") {
    o.configName = ConfigNameFromArgs(argc - 1, argv + 1);
  } else {
    return false;
  }
  return true;
}

// What the options said so far.
struct Parse {
  bool haveMode = false;
  bool help = false;
  Given given;
  std::vector<std::string> positional;
};

void TakeMode(const Option& option, Parse& p, CliOptions& o) {
  if (option.mode == CliMode::Help) {
    p.help = true;
  } else if (p.haveMode && option.mode != o.mode) {
    o.error = "only one mode at a time: " + std::string(option.name) +
              " after another";
  } else {
    o.mode = option.mode;
    p.haveMode = true;
  }
}

// The argument at i (and a value option's value after it, i then moved on
// to it); an error goes to o.error.
void TakeArgument(int argc, const char* const* argv, int& i, Parse& p,
                  CliOptions& o) {
  std::string arg = argv[i];
  std::string value;
  bool inlineValue = false;
  if (arg.rfind("--", 0) == 0) {
    const size_t eq = arg.find('=');
    if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
      inlineValue = true;
    }
  }
  const Option* option = FindOption(arg);
  if (option != nullptr && option->take == nullptr && !inlineValue) {
    TakeMode(*option, p, o);
  } else if (option != nullptr && option->take != nullptr) {
    if (!inlineValue && i + 1 >= argc) {
      o.error = "option " + arg + " needs a value";
      return;
    }
    if (!inlineValue) value = argv[++i];
    o.error = option->take(value, o, p.given);
  } else if (arg.rfind("--", 0) == 0) {
    o.error = "unknown option " + std::string(argv[i]);
  } else {
    p.positional.push_back(arg);
  }
}

// The options and arguments that do not go with the mode; "" when all do.
// --init's one argument becomes the configuration name.
std::string CombinationProblem(const Given& given,
                               std::vector<std::string>& positional,
                               CliOptions& o) {
  if (o.mode == CliMode::Init && positional.size() == 1) {
    if (given.config)
      return "--init takes its name once: as NAME or as --config NAME";
    if (positional.front().find_first_not_of(" \t") == std::string::npos)
      return "option --init needs a configuration name";
    o.configName = positional.front();
    positional.clear();
  }
  if (!positional.empty() && o.mode != CliMode::Explain)
    return "unexpected argument \"" + positional.front() + "\"";
  if (given.top && o.mode != CliMode::Uncategorised)
    return "option --top belongs to --uncategorised";
  if (given.html && o.mode != CliMode::Report)
    return "option --html belongs to --report";
  if (given.html && given.to && o.html == o.to)
    return "options --html and --to name the same file";
  if (given.to && o.mode != CliMode::Report && o.mode != CliMode::Detail)
    return "option --to belongs to --report and --detail";
  return "";
}

// After the last option: help wins, --html alone is a report, and the
// rest must go with the mode.
void Finish(Parse& p, CliOptions& o) {
  if (p.help) {
    o.mode = CliMode::Help;
    return;
  }
  if (!p.haveMode && p.given.html) {
    // The HTML report alone: a usage report that prints only where --to says.
    o.mode = CliMode::Report;
    p.haveMode = true;
    if (!p.given.to) o.to.clear();
  }
  if (!p.haveMode) {
    o.error =
        "no mode given (--explain, --uncategorised, --check, --report, --detail "
        "or --init)";
    return;
  }
  o.error = CombinationProblem(p.given, p.positional, o);
  if (o.error.empty()) o.texts = p.positional;
}

}  // namespace

CliOptions ParseCommandLine(int argc, const char* const* argv) {
  CliOptions o;
  if (NoOptions(argc, argv, o)) return o;
  Parse p;
  for (int i = 1; i < argc; ++i) {
    // "--" ends the options (written "--=..." too); the rest are arguments.
    if (std::string_view(argv[i]).substr(0, 3) == "--=" ||
        std::string_view(argv[i]) == "--") {
      for (++i; i < argc; ++i) p.positional.emplace_back(argv[i]);
      break;
    }
    TakeArgument(argc, argv, i, p, o);
    if (!o.error.empty()) return o;
  }
  Finish(p, o);
  return o;
}

std::string UsageText() {
  return "Usage: tmxreport [CONFIGURATION]\n"
         "       tmxreport -- CONFIGURATION\n"
         "       tmxreport --explain [--config NAME] [TEXT...]\n"
         "       tmxreport --uncategorised [--config NAME] [--top N]\n"
         "       tmxreport --check [--config NAME]\n"
         "       tmxreport --report [--config NAME] [--to FILE|LPT1|LPT2] [--html FILE]\n"
         "       tmxreport --html FILE [--config NAME] [--to FILE|LPT1|LPT2]\n"
         "       tmxreport --detail [--config NAME] [--to FILE|LPT1|LPT2]\n"
         "       tmxreport --init [NAME]\n"
         "       tmxreport --help | -h | --version\n"
         "\n"
         "Without an option: the full-screen program on the configuration\n"
         "CONFIGURATION.CFG (default TMXREPT.CFG), on a terminal of 80x25.\n"
         "\n"
         "The options run without a terminal, on the configuration NAME.CFG\n"
         "(default TMXREPT.CFG) and the log and date range of its settings.\n"
         "None of them writes the configuration or the log but --init, which\n"
         "writes a new configuration.\n" +
         OptionsHelp() +
         "\n"
         "Exit status: 0 done, 1 a failure (said in one line on stderr),\n"
         "2 a usage error. See tmxreport(1).\n";
}

std::string VersionText() { return "tmxreport 1.4\n"; }

}  // namespace tmx
