#include "cli/options.h"

#include <string_view>

#include "config/config_store.h"

namespace tmx {

namespace {

struct ModeName {
  std::string_view name;
  CliMode mode;
};

constexpr ModeName kModes[] = {
    {"--help", CliMode::Help},
    {"--version", CliMode::Version},
    {"--explain", CliMode::Explain},
    {"--uncategorised", CliMode::Uncategorised},
    {"--uncategorized", CliMode::Uncategorised},
    {"--check", CliMode::Check},
    {"--report", CliMode::Report},
    {"--detail", CliMode::Detail},
    {"--init", CliMode::Init},
};

bool ModeOf(std::string_view arg, CliMode& mode) {
  for (const ModeName& m : kModes) {
    if (arg == m.name) {
      mode = m.mode;
      return true;
    }
  }
  return false;
}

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

}  // namespace

CliOptions ParseCommandLine(int argc, const char* const* argv) {
  CliOptions o;
  // The short form everyone tries first; a configuration called -h is
  // still opened by `tmxreport -- -h`.
  if (argc >= 2 && std::string_view(argv[1]) == "-h") {
    o.mode = CliMode::Help;
    return o;
  }
  if (argc < 2 || std::string_view(argv[1]).substr(0, 2) != "--") {
    o.configName = ConfigNameFromArgs(argc, argv);
    return o;
  }
  if (std::string_view(argv[1]) == "--") {
    o.configName = ConfigNameFromArgs(argc - 1, argv + 1);
    return o;
  }
  bool haveMode = false;
  Given given;
  bool help = false;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool inlineValue = false;
    if (arg.rfind("--", 0) == 0) {
      size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg.resize(eq);
        inlineValue = true;
      }
    }
    CliMode mode;
    if (arg == "--") {
      for (++i; i < argc; ++i) positional.emplace_back(argv[i]);
      break;
    }
    if (!inlineValue && ModeOf(arg, mode)) {
      if (mode == CliMode::Help) {
        help = true;
        continue;
      }
      if (haveMode && mode != o.mode) {
        o.error = "only one mode at a time: " + arg + " after another";
        return o;
      }
      o.mode = mode;
      haveMode = true;
      continue;
    }
    if (arg == "--config" || arg == "--top" || arg == "--to" ||
        arg == "--html") {
      if (!inlineValue) {
        if (i + 1 >= argc) {
          o.error = "option " + arg + " needs a value";
          return o;
        }
        value = argv[++i];
      }
      if (arg == "--config") {
        if (value.find_first_not_of(" \t") == std::string::npos) {
          o.error = "option --config needs a configuration name";
          return o;
        }
        o.configName = value;
        given.config = true;
      } else if (arg == "--top") {
        if (!ParseCount(value, o.top)) {
          o.error = "option --top needs a whole number of at least 1, not \"" +
                    value + "\"";
          return o;
        }
        given.top = true;
      } else if (arg == "--html") {
        if (value.empty()) {
          o.error = "option --html needs a file name";
          return o;
        }
        o.html = value;
        given.html = true;
      } else {
        if (value.empty()) {
          o.error = "option --to needs a file name, LPT1 or LPT2";
          return o;
        }
        o.to = value;
        given.to = true;
      }
      continue;
    }
    if (arg == "-h") {
      help = true;
      continue;
    }
    if (arg.rfind("--", 0) == 0) {
      o.error = "unknown option " + std::string(argv[i]);
      return o;
    }
    positional.push_back(arg);
  }
  if (help) {
    o.mode = CliMode::Help;
    return o;
  }
  if (!haveMode && given.html) {
    // The HTML report alone: a usage report that prints only where --to says.
    o.mode = CliMode::Report;
    haveMode = true;
    if (!given.to) o.to.clear();
  }
  if (!haveMode) {
    o.error =
        "no mode given (--explain, --uncategorised, --check, --report, --detail "
        "or --init)";
    return o;
  }
  o.error = CombinationProblem(given, positional, o);
  if (o.error.empty()) o.texts = positional;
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
         "writes a new configuration.\n"
         "  --explain        the category each TEXT goes to (a command line, or a\n"
         "                   whole log line), the match string that won and those\n"
         "                   that lost; with no TEXT, the 20 commands with the most\n"
         "                   time in the date range\n"
         "  --uncategorised  the time under * NO CATEGORY * by program and command,\n"
         "                   with a match string that would catch each program\n"
         "                   (--top N programs, default 20)\n"
         "  --check          the configuration's problems, one line each; exit\n"
         "                   status 1 when there are any\n"
         "  --report         the usage report as a run to a printer writes it,\n"
         "                   with the export file and TMXUSE.DAT\n"
         "  --detail         the detail listings as a run to a printer writes them\n"
         "  --to FILE        where the printer text goes, appended (default LPT1)\n"
         "  --html FILE      the report also as one HTML file with charts (replaced);\n"
         "                   alone, without --report, nothing is printed unless\n"
         "                   --to says where\n"
         "  --init [NAME]    writes a new NAME.CFG (default TMXREPT.CFG) with 20\n"
         "                   categories of common Linux programs, tmxlog's log and\n"
         "                   this year; an existing file is never replaced\n"
         "\n"
         "Exit status: 0 done, 1 a failure (said in one line on stderr),\n"
         "2 a usage error. See tmxreport(1).\n";
}

std::string VersionText() { return "tmxreport 1.4\n"; }

}  // namespace tmx
