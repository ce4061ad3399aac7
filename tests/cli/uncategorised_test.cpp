#include "cli/uncategorised.h"

#include <gtest/gtest.h>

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

const char* kLog =
    "9103010800\r\n"
    "9103010812000145  LS -L\r\n"
    "9103011000001500  C:\\BIN\\LS.EXE /W\r\n"
    "9103021000000300  MAKE ALL\r\n"
    "9103021100000200  GREP -R LS .\r\n"
    "9103021200000100  VIEW LS.TXT\r\n"
    "9103031300000400  ALSO\r\n"
    "9104011300000400  LS APRIL\r\n";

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
      "LS  0000:16  2 runs   70%\n"
      "    0000:15  1 run   63%  \"C:\\BIN\\LS.EXE /W\"\n"
      "    0000:01  1 run    7%  \"LS -L\"\n"
      "  suggested match string \"LS\": catches its 2 runs wherever it stands in the table\n"
      "    would take 0000:01 (1 run) from category 1 (EDIT) when it stands before that "
      "category's strings\n"
      "    would take 0000:02 (1 run) from category 3 (TOOLS) when it stands before that "
      "category's strings\n"
      "    would also catch 0000:04 (1 run) of the uncategorised program ALSO\n"
      "\n"
      "ALSO  0000:04  1 run   16%\n"
      "    0000:04  1 run   16%  \"ALSO\"\n"
      "  suggested match string \"ALSO\": catches its 1 run wherever it stands in the table\n"
      "    and nothing else in the date range\n"
      "\n"
      "MAKE  0000:03  1 run   12%\n"
      "    0000:03  1 run   12%  \"MAKE ALL\"\n"
      "  suggested match string \"MAKE\": catches its 1 run wherever it stands in the "
      "table\n"
      "    and nothing else in the date range\n");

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
  EXPECT_EQ(
      r.out,
      "Uncategorised time from 03-01-91 to 03-31-91 in T.LOG: 0000:00 in 0 runs\n");
}

TEST(Uncategorised, AnEmptyLogIsAFailure) {
  test::TempDir dir;
  SaveConfig("T", test::MarchConfig({}));
  WriteFile("T.LOG", "");
  test::ModeResult r = RunMode({"--uncategorised", "--config", "T"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tmxreport: log T.LOG is empty (shorter than 18 bytes)\n");
}

}  // namespace
}  // namespace tmx
