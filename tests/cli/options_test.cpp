/*
 * Passes argument lists to ParseCommandLine and checks the CliOptions that come back: the mode,
 * the configuration name, the values and the error text. Parsing does not print; a problem is kept
 * in the error field, and RunCommandLine turns it into a line on stderr and exit status 2. The
 * tests cover the full-screen default, each mode with its options, the agreement between the
 * parser and the help text, and the wording of usage errors.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "cli/command_line.h"

namespace tmx {
namespace {

// Puts a program name in front, as main receives it. The vector is taken by value, so the
// insertion leaves the caller's case table alone. No null pointer follows the last argument, so
// the count is what marks the end.
CliOptions Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "tmxreport");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine,
     AnyNameWithoutAnOptionIsTheConfigurationOfTheFullScreenProgram) {
  struct Case {
    std::vector<const char*> args;
    const char* config;
  };
  // Without a mode the words are joined with one blank into a single configuration name, so {"my",
  // "config"} gives "my config". A single dash does not make an option: "-x" is a name like any
  // other.
  const Case cases[] = {
      {{}, "TMXREPT"},
      {{"REPORT"}, "REPORT"},
      {{"work"}, "work"},
      {{"my", "config"}, "my config"},
      {{"-x"}, "-x"},
      {{"REPORT", "--report"}, "REPORT --report"},  // only a first "--" counts
      {{"--", "--help"}, "--help"},                 // "--" ends the options
      {{"--", "A", "B"}, "A B"},
      {{"--", "-h"}, "-h"},  // -h alone is --help
  };
  for (const Case& c : cases) {
    CliOptions o = Parse(c.args);
    EXPECT_EQ(o.mode, CliMode::Interactive) << c.config;
    EXPECT_EQ(o.configName, c.config);
    EXPECT_EQ(o.error, "");
  }
}

TEST(CommandLine, OptionsChooseAModeAndItsValues) {
  CliOptions o = Parse({"--explain", "--config", "WORK", "wp x", "ls"});
  EXPECT_EQ(o.mode, CliMode::Explain);
  EXPECT_EQ(o.configName, "WORK");
  // Each argument after the options stays a separate text: "wp x" is one command line to explain,
  // not two words.
  EXPECT_EQ(o.texts, (std::vector<std::string>{"wp x", "ls"}));

  // The same options with their values after an equals sign; the blank in "A B" belongs to the
  // name.
  o = Parse({"--uncategorised", "--top=5", "--config=A B"});
  EXPECT_EQ(o.mode, CliMode::Uncategorised);
  EXPECT_EQ(o.top, 5);
  EXPECT_EQ(o.configName, "A B");

  o = Parse({"--report"});
  // A report without --to goes to the printer LPT1, and without --config it uses TMXREPT.
  EXPECT_EQ(o.to, "LPT1");
  EXPECT_EQ(o.configName, "TMXREPT");
  o = Parse({"--detail", "--to", "out/list.txt"});
  EXPECT_EQ(o.mode, CliMode::Detail);
  EXPECT_EQ(o.to, "out/list.txt");
  EXPECT_EQ(Parse({"--check"}).mode, CliMode::Check);
  // After "--" even an argument that starts with two dashes is a text, so a command line of that
  // form can be explained.
  EXPECT_EQ(Parse({"--explain", "--", "--not-an-option"}).texts,
            (std::vector<std::string>{"--not-an-option"}));
  // Help wins over a mode given before it, and does not count as a second mode.
  EXPECT_EQ(Parse({"--report", "--help"}).mode, CliMode::Help);
  // -h is --help: it never names a configuration -h.
  EXPECT_EQ(Parse({"-h"}).mode, CliMode::Help);
  EXPECT_EQ(Parse({"-h", "WORK"}).mode, CliMode::Help);
  EXPECT_EQ(Parse({"--report", "-h"}).mode, CliMode::Help);
  o = Parse({"--init"});
  EXPECT_EQ(o.mode, CliMode::Init);
  EXPECT_EQ(o.configName, "TMXREPT");
  // With --init the plain argument becomes the configuration name and must not be left among the
  // texts as well.
  o = Parse({"--init", "~/tmx-try/MINE"});
  EXPECT_EQ(o.configName, "~/tmx-try/MINE");
  EXPECT_EQ(o.texts, std::vector<std::string>{});

  // --html alone is a report that prints only where --to says.
  o = Parse({"--html", "r.html", "--config", "M"});
  EXPECT_EQ(o.mode, CliMode::Report);
  EXPECT_EQ(o.html, "r.html");
  // An empty destination means that nothing is printed. With --report written out, as further
  // down, the destination stays LPT1 even when --html is given too.
  EXPECT_EQ(o.to, "");
  o = Parse({"--html=r.html", "--to", "out.txt"});
  EXPECT_EQ(o.mode, CliMode::Report);
  EXPECT_EQ(o.to, "out.txt");
  o = Parse({"--report", "--html", "r.html"});
  EXPECT_EQ(o.to, "LPT1");
  EXPECT_EQ(o.html, "r.html");
  EXPECT_EQ(Parse({"--report"}).html, "");
  EXPECT_EQ(Parse({"--version"}).mode, CliMode::Version);
}

// Every option, with its value both ways it may be written; and every option
// --help lists is one of them.
TEST(CommandLine, EveryOptionParsesAndEveryOneListedInTheHelpIsAmongThem) {
  struct Case {
    std::vector<const char*> args;
    CliMode mode;
    // A pointer to a string member lets one table check different fields: o.*(c.field) reads the
    // one that the row names. Rows with null check only the mode and that there is no error.
    std::string CliOptions::*field;  // a value the option sets, or null
    const char* value;
  };
  const Case cases[] = {
      {{"-h"}, CliMode::Help, nullptr, ""},
      {{"--help"}, CliMode::Help, nullptr, ""},
      {{"--version"}, CliMode::Version, nullptr, ""},
      {{"--explain", "A"}, CliMode::Explain, nullptr, ""},
      {{"--uncategorised"}, CliMode::Uncategorised, nullptr, ""},
      {{"--uncategorized"}, CliMode::Uncategorised, nullptr, ""},
      {{"--check"}, CliMode::Check, nullptr, ""},
      {{"--report"}, CliMode::Report, &CliOptions::to, "LPT1"},
      {{"--detail"}, CliMode::Detail, &CliOptions::to, "LPT1"},
      {{"--init", "N"}, CliMode::Init, &CliOptions::configName, "N"},
      {{"--check", "--config", "C"}, CliMode::Check, &CliOptions::configName,
       "C"},
      {{"--check", "--config=C D"}, CliMode::Check, &CliOptions::configName,
       "C D"},
      {{"--detail", "--to", "F"}, CliMode::Detail, &CliOptions::to, "F"},
      {{"--report", "--to=LPT2"}, CliMode::Report, &CliOptions::to, "LPT2"},
      {{"--report", "--html", "H"}, CliMode::Report, &CliOptions::html, "H"},
      {{"--html=H"}, CliMode::Report, &CliOptions::html, "H"},
  };
  // Collects the option names that were parsed without error, for the comparison with the help
  // text below.
  std::set<std::string> parsed;
  for (const Case& c : cases) {
    const CliOptions o = Parse(c.args);
    EXPECT_EQ(o.error, "") << c.args.back();
    EXPECT_EQ(o.mode, c.mode) << c.args.back();
    if (c.field != nullptr) {
      EXPECT_EQ(o.*(c.field), c.value) << c.args.back();
    }
    for (const char* arg : c.args) {
      const std::string a = arg;
      // Cuts off a value joined by an equals sign, so "--config=C D" is kept as "--config".
      // Arguments without a dash are values and are left out.
      if (a[0] == '-') parsed.insert(a.substr(0, a.find('=')));
    }
  }
  // --top sets a number, which the string field of the table cannot express, so it is tested here
  // and its name is added to the set by hand.
  EXPECT_EQ(Parse({"--uncategorised", "--top", "7"}).top, 7);
  EXPECT_EQ(Parse({"--uncategorised", "--top=999999"}).top, 999999);
  parsed.insert("--top");
  // The options --help explains, each at the start of its line.
  std::istringstream help(UsageText());
  int listed = 0;
  for (std::string line; std::getline(help, line);) {
    // rfind with position 0 matches only at the start, so just the lines that open with two blanks
    // and two dashes count; the usage lines and continuation lines are passed over.
    if (line.rfind("  --", 0) != 0) continue;
    // Takes the name from column 2 up to the next blank. For a line starting "  --top N" the blank
    // is at 7, so five characters are taken: "--top".
    const std::string name = line.substr(2, line.find(' ', 2) - 2);
    EXPECT_TRUE(parsed.count(name)) << name << " is listed but not parsed";
    ++listed;
  }
  // The fixed count keeps the loop from passing without having found a line, should the layout of
  // the help change. It has to be raised when the help lists another option.
  EXPECT_EQ(listed, 8);
}

TEST(CommandLine, UsageErrorsSayWhatIsWrongAndExitWithTwo) {
  struct Case {
    std::vector<const char*> args;
    const char* error;
  };
  // An option without a value and one with an empty or blank value are different errors: "--html"
  // needs a value, "--html=" has one that is not a file name. An option that is valid in itself is
  // still refused with a mode it does not belong to.
  const Case cases[] = {
      {{"--xyz"}, "unknown option --xyz"},
      {{"--config", "A"},
       "no mode given (--explain, --uncategorised, --check, --report, --detail "
       "or --init)"},
      {{"--report", "--check"},
       "only one mode at a time: --check after another"},
      {{"--report", "--config"}, "option --config needs a value"},
      {{"--report", "--config", " "},
       "option --config needs a configuration name"},
      {{"--uncategorised", "--top", "0"},
       "option --top needs a whole number of at least 1, not \"0\""},
      {{"--uncategorised", "--top", "x"},
       "option --top needs a whole number of at least 1, not \"x\""},
      {{"--check", "--top", "3"}, "option --top belongs to --uncategorised"},
      {{"--explain", "--to", "F"},
       "option --to belongs to --report and --detail"},
      {{"--report", "--to="}, "option --to needs a file name, LPT1 or LPT2"},
      {{"--check", "EXTRA"}, "unexpected argument \"EXTRA\""},
      {{"--html"}, "option --html needs a value"},
      {{"--html="}, "option --html needs a file name"},
      {{"--detail", "--html", "F"}, "option --html belongs to --report"},
      {{"--check", "--html", "F"}, "option --html belongs to --report"},
      {{"--html", "F", "--to", "F"},
       "options --html and --to name the same file"},
  };
  for (const Case& c : cases) {
    CliOptions o = Parse(c.args);
    EXPECT_EQ(o.error, c.error);
    // Declared inside the loop, so that each case is compared with its own output alone.
    std::string out, err;
    EXPECT_EQ(RunCommandLine(o, out, err), 2) << c.error;
    EXPECT_EQ(out, "");
    // The error text is stored without the program name and the pointer to --help; RunCommandLine
    // adds both.
    EXPECT_EQ(err, std::string("tmxreport: ") + c.error +
                       " (see tmxreport --help)\n");
  }
}

TEST(CommandLine, HelpAndVersionPrintAndSucceed) {
  std::string out, err;
  EXPECT_EQ(RunCommandLine(Parse({"--help"}), out, err), 0);
  EXPECT_EQ(out, UsageText());
  EXPECT_NE(out.find("tmxreport --explain [--config NAME] [TEXT...]"),
            std::string::npos);
  EXPECT_EQ(err, "");
  // The same string is used for the second run, so it is emptied to leave no help text in front of
  // the version.
  out.clear();
  EXPECT_EQ(RunCommandLine(Parse({"--version"}), out, err), 0);
  // The version is written out here and has to be changed together with the program's.
  EXPECT_EQ(out, "tmxreport 1.4\n");
}

}  // namespace
}  // namespace tmx
