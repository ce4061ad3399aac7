/*
 * Runs --check end to end on small configurations and logs on disk and compares the full text it
 * prints. The first test saves a configuration and usually a log in a temporary directory, then
 * expects findings on standard output with status 1, or the clean line with status 0. The second
 * supplies configurations that cannot be read, where the message goes to the error stream and
 * nothing is listed. The files must be in place before RunMode, which works in the current
 * directory.
 */
#include "cli/check.h"

#include <gtest/gtest.h>

#include "cli/cli_fixture.h"

namespace tmx {
namespace {

using test::RunMode;
using test::WriteFile;

// The digits are date, time and elapsed hhmmss: 9103010812000145 is 1 March 1991, 08:12, 1 min 45
// s. The two WP runs take 1:45 and 15:00, together 16:45, shown as 0000:16. Both also hold DOC;
// the April record holds DOC without WP, so DOC loses everywhere only because the range ends on 31
// March.
const char* kLog =
    "9103010800\r\n"
    "9103010812000145  WP REPORT.DOC\r\n"
    "9103011000001500  WP X.DOC\r\n"
    "9103021000000300  LS -L\r\n"
    "9104021000000300  DOC ONLY IN APRIL\r\n";

TEST(Check, EachProblemOnOneLineWithItsSlot) {
  struct Case {
    const char* what;
    // Laid over the March settings, so a case can also replace the range's dates in slots 2 and 3.
    // Categories take 25 slots each: (slot - 1) / 25 gives 2 for slot 52 and 5 for slot 127.
    std::map<int, std::string> slots;
    const char* log;  // nullptr: no log file
    const char* expected;
  };
  // Findings are expected in slot order, and one string may have several. In the date digits case,
  // "0  LS" spans the last elapsed digit, the two blanks and the command of 9103021000000300  LS
  // -L, hence 0000:03 in 1 run.
  const Case cases[] = {
      {"clean", {{27, "LS"}, {52, "WP"}}, kLog, "no problems found\n"},
      {"shadowed on the log",
       {{52, "WP"}, {127, "DOC"}},
       kLog,
       "slot 127: \"DOC\" (category 5) never wins in the date range: the 2 runs (0000:16) it "
       "occurs in go to earlier strings, most to slot 52 \"WP\" (category 2)\n"
       "1 problem\n"},
      {"contains an earlier string",
       {{27, "LS"}, {77, "LS -L"}, {28, "WP"}, {29, "WP R"}},
       kLog,
       "slot 29: \"WP R\" (category 1) adds nothing: it contains slot 28 \"WP\" (category 1) of "
       "the same category\n"
       "slot 77: \"LS -L\" (category 3) can never win: it contains slot 27 \"LS\" (category 1), "
       "earlier in the table\n"
       "2 problems\n"},
      {"duplicate",
       {{27, "WP"}, {102, "WP"}},
       kLog,
       "slot 102: \"WP\" (category 4) repeats slot 27 \"WP\" (category 1) and never wins\n"
       "1 problem\n"},
      {"lower case",
       {{27, "ls"}},
       kLog,
       "slot 27: \"ls\" (category 1) has lower-case letters and never matches: the records are "
       "upper case\n"
       "1 problem\n"},
      {"blank-padded",
       {{27, "LS "}, {52, " WP"}},
       kLog,
       "slot 27: \"LS \" (category 1) has blanks at its end: it matches only where the record "
       "has them (the category editor drops blanks at the end when it next saves the category)\n"
       "slot 52: \" WP\" (category 2) has blanks at its start: it matches only where the record "
       "has them (the category editor drops blanks at the end when it next saves the category)\n"
       "2 problems\n"},
      {"several problems of one string, each rule in its turn",
       {{27, "WP"}, {52, " WP "}, {77, "ab "}},
       kLog,
       "slot 52: \" WP \" (category 2) has blanks at its start and end: it matches only where "
       "the record has them (the category editor drops blanks at the end when it next saves "
       "the category)\n"
       "slot 52: \" WP \" (category 2) can never win: it contains slot 27 \"WP\" (category 1), "
       "earlier in the table\n"
       "slot 77: \"ab \" (category 3) has lower-case letters and never matches: the records are "
       "upper case\n"
       "slot 77: \"ab \" (category 3) has blanks at its end: it matches only where the record "
       "has them (the category editor drops blanks at the end when it next saves the category)\n"
       "4 problems\n"},
      {"through the date digits",
       {{27, "0  LS"}, {52, "WP"}},
       kLog,
       "slot 27: \"0  LS\" (category 1) takes 0000:03 (1 run) in the date range through the "
       "date, time or elapsed digits\n"
       "1 problem\n"},
      {"a category that catches everything",
       {{26, "ALL"}, {27, "91"}, {52, "WP"}},
       kLog,
       "slot 27: \"91\" (category 1) is all digits and matches the date, time or elapsed digits "
       "of records\n"
       "slot 52: \"WP\" (category 2) never wins in the date range: the 2 runs (0000:16) it occurs "
       "in go to earlier strings, most to slot 27 \"91\" (category 1)\n"
       "2 problems\n"},
      {"range ends before it starts",
       {{2, "03-31-91"}, {3, "03-01-91"}, {27, "LS"}},
       kLog,
       "slots 2-3: the date range ends on 03-01-91, before it starts on 03-31-91\n"
       "1 problem\n"},
      {"no ending date",
       {{3, "  -  -  "}, {27, "LS"}},
       kLog,
       "slots 2-3: NO ENDING DATE IS SET, SO THE RANGE HOLDS NO DAY (SEE SETTINGS).\n"
       "1 problem\n"},
      {"no log",
       {{27, "LS"}},
       nullptr,
       "slot 1: FILE T.LOG CANNOT BE OPENED: NO SUCH FILE OR DIRECTORY\n"
       "1 problem\n"},
      {"empty log, and the string problems still found",
       {{27, "ls"}},
       "9103010800\r\n",
       "slot 1: FILE T.LOG IS EMPTY\n"
       "slot 27: \"ls\" (category 1) has lower-case letters and never matches: the records are "
       "upper case\n"
       "2 problems\n"},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so that the one without a log does not find the T.LOG of the case
    // before.
    test::TempDir dir;
    SaveConfig("T", test::MarchConfig(c.slots));
    if (c.log != nullptr) WriteFile("T.LOG", c.log);
    test::ModeResult r = RunMode({"--check", "--config", "T"});
    EXPECT_EQ(r.out, c.expected) << c.what;
    // A missing or empty log counts as a problem too, so it also gives 1.
    EXPECT_EQ(r.status,
              std::string(c.expected) == "no problems found\n" ? 0 : 1)
        << c.what;
    EXPECT_EQ(r.err, "") << c.what;
  }
}

TEST(Check, AConfigurationThatCannotBeReadIsAFailureNotAProblemList) {
  test::TempDir dir;
  struct Case {
    const char* what;
    std::string file;  // the bytes of T.CFG; empty: a directory of that name
    const char* err;
  };
  // The explicit length 10 (5 + 2 + 3 bytes) keeps the NULs, at which a plain C string would end.
  // 651 newlines are one line over the limit.
  const Case cases[] = {
      {"directory", "", "tmxreport: FILE T.CFG IS NOT A REGULAR FILE\n"},
      {"binary", std::string("T.LOG\r\n\0\0\0", 10),
       "tmxreport: FILE T.CFG IS NOT A CONFIGURATION FILE (BINARY DATA)\n"},
      {"too many lines", std::string(651, '\n'),
       "tmxreport: FILE T.CFG IS NOT A CONFIGURATION FILE (MORE THAN 650 LINES)\n"},
  };
  for (const Case& c : cases) {
    // The cases share one directory, and the T.CFG directory left by the first would block writing
    // a file of that name.
    std::filesystem::remove_all("T.CFG");
    if (c.file.empty()) {
      std::filesystem::create_directory("T.CFG");
    } else {
      WriteFile("T.CFG", c.file);
    }
    test::ModeResult r = RunMode({"--check", "--config", "T"});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
  }
  // A short file prepared by hand is a configuration all the same.
  std::filesystem::remove_all("T.CFG");
  WriteFile("T.CFG", "T.LOG\n03-01-91\n03-31-91\n");
  // Without this log the check would report slot 1; having no match strings at all is not a
  // problem.
  WriteFile("T.LOG", kLog);
  EXPECT_EQ(RunMode({"--check", "--config", "T"}).out, "no problems found\n");
}

}  // namespace
}  // namespace tmx
