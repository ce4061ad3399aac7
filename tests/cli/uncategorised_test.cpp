/*
 * Tests the listing of log time that no category claims. Each listing test saves a March 1991
 * configuration and a small log in a temporary directory, runs --uncategorised through RunMode and
 * compares the text printed. The expected listing covers totals, programs, their commands and
 * suggested match strings; another test checks only how the columns line up. ProgramOf, which
 * takes the program name from a command line, is tested directly.
 */
#include "cli/uncategorised.h"

#include <gtest/gtest.h>

#include <vector>

#include "cli/cli_fixture.h"

namespace tmx {
namespace {

using test::RunMode;
using test::WriteFile;

TEST(Uncategorised, ProgramOfACommandLine) {
  struct Case {
    const char* command;
    const char* program;
  };
  // The name starts after the last slash or backslash and ends at a blank or at the dot of an
  // extension, so PYTHON3.11 gives PYTHON3. A dot in front belongs to the name. Letters keep their
  // case, and an empty command gives an empty name.
  const Case cases[] = {
      {"LS -L", "LS"},
      {"C:\\DOS\\EDIT.COM X.TXT", "EDIT"},
      {"/usr/bin/vim a", "vim"},
      {"  WP", "WP"},
      {"\"QUOTED PROGRAM\" --FLAG", "QUOTED"},
      {"PYTHON3.11 X.PY", "PYTHON3"},
      {".HIDDEN", ".HIDDEN"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProgramOf(c.command), c.program) << c.command;
}

// Six March records and one of April, which lies outside the configured range. The six digits
// after the date and time are hours, minutes and seconds: 001500 is 15 minutes. LS also occurs in
// the GREP, VIEW and ALSO commands, which is what the suggestion has to report.
const char* kLog =
    "9103010800\r\n"
    "9103010812000145  LS -L\r\n"
    "9103011000001500  C:\\BIN\\LS.EXE /W\r\n"
    "9103021000000300  MAKE ALL\r\n"
    "9103021100000200  GREP -R LS .\r\n"
    "9103021200000100  VIEW LS.TXT\r\n"
    "9103031300000400  ALSO\r\n"
    "9104011300000400  LS APRIL\r\n";

// VI takes the VIEW record and GREP the GREP one, which leaves 1:45, 15:00, 3:00 and 4:00, or
// 23:45, shown as 0000:23. Seconds and fractions of a percent are dropped, not rounded: LS has
// 16:45 of it, 70.5 percent, shown as 0000:16 and 70%. Slots 26 and 76 are the names of categories
// 1 and 3, since each category takes 25 slots.
TEST(Uncategorised, ByProgramAndCommandWithASuggestionAndWhatElseItWouldTake) {
  test::TempDir dir;
  SaveConfig("T", test::MarchConfig(
                      {{26, "EDIT"}, {27, "VI"}, {76, "TOOLS"}, {77, "GREP"}}));
  WriteFile("T.LOG", kLog);
  test::ModeResult r = RunMode({"--uncategorised", "--config", "T"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(
      r.out,
      "Uncategorised time from 03-01-91 to 03-31-91 in T.LOG: 0000:23 in 4 runs\n"
      "\n"
      "LS    0000:16  2 runs   70%\n"
      "    0000:15  1 run    63%  \"C:\\BIN\\LS.EXE /W\"\n"
      "    0000:01  1 run     7%  \"LS -L\"\n"
      "  suggested match string \"LS\": catches its 2 runs wherever it stands in the table\n"
      "    would take 0000:01 (1 run) from category 1 (EDIT) when it stands before that "
      "category's strings\n"
      "    would take 0000:02 (1 run) from category 3 (TOOLS) when it stands before that "
      "category's strings\n"
      "    would also catch 0000:04 (1 run) of the uncategorised program ALSO\n"
      "\n"
      "ALSO  0000:04  1 run    16%\n"
      "    0000:04  1 run    16%  \"ALSO\"\n"
      "  suggested match string \"ALSO\": catches its 1 run wherever it stands in the table\n"
      "    and nothing else in the date range\n"
      "\n"
      "MAKE  0000:03  1 run    12%\n"
      "    0000:03  1 run    12%  \"MAKE ALL\"\n"
      "  suggested match string \"MAKE\": catches its 1 run wherever it stands in the "
      "table\n"
      "    and nothing else in the date range\n");

  // --top shortens the list of programs but not the totals: the first line still counts all 4
  // runs.
  r = RunMode({"--uncategorised", "--config", "T", "--top", "1"});
  EXPECT_EQ(
      r.out.substr(0, r.out.find("\n\n")),
      "Uncategorised time from 03-01-91 to 03-31-91 in T.LOG: 0000:23 in 4 runs\n"
      "(the 1 program with the most of it, of 3)");
}

TEST(Uncategorised, NothingUncategorisedWhenACategoryCatchesEverything) {
  test::TempDir dir;
  // 03 is in the date digits of every record of March.
  SaveConfig("T", test::MarchConfig({{26, "ALL"}, {27, "03"}}));
  WriteFile("T.LOG", kLog);
  test::ModeResult r = RunMode({"--uncategorised", "--config", "T"});
  EXPECT_EQ(r.status, 0);
  // With no time left over the listing is just its total line, without programs or suggestions.
  EXPECT_EQ(
      r.out,
      "Uncategorised time from 03-01-91 to 03-31-91 in T.LOG: 0000:00 in 0 runs\n");
}

// Counts of one and of many runs, names short and long, shares of one and
// two digits: the figures of every program's
// heading stand in one set of columns, and those of its commands in another.
TEST(Uncategorised, TheFiguresOfEveryLineStandInTheSameColumns) {
  test::TempDir dir;
  SaveConfig("T", test::MarchConfig({}));
  std::string log = "9103010800\r\n";
  // A: one run of 12 1/2 hours; BB: twelve runs of a minute; LONGERNAME:
  // one of 2 minutes, and a second command.
  log += "9103010900123000  A X\r\n";
  // Twelve runs make a two-digit count, which widens the column for the single runs too.
  for (int i = 0; i < 12; ++i) log += "9103021000000100  BB Y\r\n";
  log += "9103031000000200  LONGERNAME Z\r\n";
  log += "9103031100000005  LONGERNAME Q\r\n";
  WriteFile("T.LOG", log);
  test::ModeResult r = RunMode({"--uncategorised", "--config", "T"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<size_t> headings, commands;
  size_t from = 0;
  while (from < r.out.size()) {
    const size_t end = r.out.find('\n', from);
    const std::string line = r.out.substr(from, end - from);
    from = end + 1;
    // The percent sign closes the figures, so its position shows whether the columns line up.
    // Lines without one are skipped, such as the total; a line starting with a blank is a command,
    // any other a program heading.
    const size_t percent = line.find('%');
    if (percent == std::string::npos || line.find("suggested") != std::string::npos)
      continue;
    (line[0] == ' ' ? commands : headings).push_back(percent);
    // A single run is printed with one more blank than several, making up for the missing "s".
    EXPECT_NE(line.find(line.find(" run ") != std::string::npos ? " run  " : " runs "),
              std::string::npos)
        << line;
  }
  // Three programs and four commands, as LONGERNAME has two. These must be ASSERTs, because
  // front() below needs a vector that is not empty.
  ASSERT_EQ(headings.size(), 3u) << r.out;
  ASSERT_EQ(commands.size(), 4u) << r.out;
  for (size_t p : headings) EXPECT_EQ(p, headings.front()) << r.out;
  for (size_t p : commands) EXPECT_EQ(p, commands.front()) << r.out;
  // 12:30:00 out of 12:44:05 is 98.2 percent, shown as 98%.
  EXPECT_NE(r.out.find("\nA           0012:30   1 run    98%\n"), std::string::npos)
      << r.out;
  // A run of five seconds is still listed, although its time and share both come out as zero.
  EXPECT_NE(r.out.find("\n    0000:00   1 run     0%  \"LONGERNAME Q\"\n"),
            std::string::npos)
      << r.out;
}

TEST(Uncategorised, AnEmptyLogIsAFailure) {
  test::TempDir dir;
  SaveConfig("T", test::MarchConfig({}));
  WriteFile("T.LOG", "");
  test::ModeResult r = RunMode({"--uncategorised", "--config", "T"});
  // Status 1 marks a run that failed, as opposed to the 2 of a usage error.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tmxreport: FILE T.LOG IS EMPTY\n");
}

}  // namespace
}  // namespace tmx
