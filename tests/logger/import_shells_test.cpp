// The plain shell histories of bash and fish: their parsers on files of
// the shells' own forms, the elapsed estimate, and the records they give
// read back by tmxreport's reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logger/import.h"
#include "logger/import_bash.h"
#include "logger/import_fish.h"
#include "logger/logger_test_support.h"
#include "support/test_support.h"

namespace tmx::logger {
namespace {

using tmx::test::TempDir;

struct Want {
  std::time_t start;
  std::string command;
};

void ExpectEntries(ParsedEntries& parsed, const std::vector<Want>& want) {
  const std::vector<test::Entry> got = test::EntriesOf(parsed);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].start, want[i].start) << i;
    EXPECT_EQ(got[i].command, want[i].command) << i;
    EXPECT_FALSE(got[i].switchOn) << i;
  }
}

struct Case {
  std::string file;
  std::vector<Want> entries;
  std::int64_t unreadable, firstUnreadable, leftOut;
};

TEST(LoggerBashImportTest, EntriesAfterTheirTimestampLines) {
  const std::vector<Case> cases = {
      {"#1773562320\nls -l\n#1773562380\nmake\n",
       {{1773562320, "ls -l"}, {1773562380, "make"}},
       0,
       0,
       0},
      // Lines from before HISTTIMEFORMAT was set have no time: left out.
      {"old one\nold two\n#1773562320\npwd\n", {{1773562320, "pwd"}}, 0, 0, 2},
      // lithist: the lines of one command up to the next timestamp.
      {"#1773562320\nfor i in 1 2\ndo echo $i\ndone\n#1773562330\ncd",
       {{1773562320, "for i in 1 2\ndo echo $i\ndone"}, {1773562330, "cd"}},
       0,
       0,
       0},
      // A comment typed at the prompt is a command, not a time.
      {"#1773562320\n#not a time\n", {{1773562320, "#not a time"}}, 0, 0, 0},
      // A timestamp with nothing after it (a damaged file).
      {"#1773562320\n#1773562321\nls\n", {{1773562321, "ls"}}, 1, 1, 0},
      {"", {}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ParsedEntries got = ParseBashHistory(c.file);
    ExpectEntries(got, c.entries);
    EXPECT_EQ(got.unreadable, c.unreadable);
    EXPECT_EQ(got.firstUnreadable, c.firstUnreadable);
    EXPECT_EQ(got.leftOut, c.leftOut);
  }
}

TEST(LoggerFishImportTest, EntriesOfFishsHistoryForm) {
  const std::vector<Case> cases = {
      {"- cmd: ls -l\n  when: 1773562320\n- cmd: vim a.txt\n  when: 1773562380\n  paths:\n    - a.txt\n",
       {{1773562320, "ls -l"}, {1773562380, "vim a.txt"}},
       0,
       0,
       0},
      // fish writes a backslash as \\ and a line break as \n.
      {"- cmd: echo a\\\\b\\nc \\t\n  when: 1773562320\n",
       {{1773562320, "echo a\\b\nc \\t"}},
       0,
       0,
       0},
      // An entry without its time, and a line of no known form.
      {"- cmd: lost\n- cmd: kept\n  when: 1773562320\ngarbage\n",
       {{1773562320, "kept"}},
       2,
       1,
       0},
      {"- cmd: x\n  when: soon\n", {}, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ParsedEntries got = ParseFishHistory(c.file);
    ExpectEntries(got, c.entries);
    EXPECT_EQ(got.unreadable, c.unreadable);
    EXPECT_EQ(got.firstUnreadable, c.firstUnreadable);
  }
}

TEST(LoggerImportTest, ElapsedIsTheGapToTheNextCommandUpToTheCap) {
  // Out of order in the file (two shells appending to one history).
  const auto entries = [] {
    ParsedEntries parsed;
    for (const std::time_t t : {1000, 1000 + 3000, 1000 + 30})
      AddRun(parsed, t, 99, "x");
    AddSwitchOn(parsed, 1000 + 40);
    AddRun(parsed, 1000 + 90, 99, "x");
    return parsed;
  };
  struct CapCase {
    std::int64_t cap;
    std::vector<std::int64_t> elapsed;  // in time order, runs only
  };
  for (const CapCase& c :
       {CapCase{600, {30, 60, 600, 0}}, CapCase{0, {0, 0, 0, 0}},
        CapCase{45, {30, 45, 45, 0}}}) {
    ParsedEntries e = entries();
    EstimateElapsed(e, c.cap);
    std::vector<std::int64_t> got;
    for (const test::Entry& x : test::EntriesOf(e))
      if (!x.switchOn) got.push_back(x.elapsed);
    EXPECT_EQ(got, c.elapsed) << "cap " << c.cap;
  }
}

TEST(LoggerImportTest, ShellHistoriesReadBackByTheReportsReader) {
  test::SetTimeZone("UTC0");
  TempDir dir;
  // 15 March 2026, 08:12:00 and on.
  ParsedEntries bash = ParseBashHistory(
      "#1773562320\nmake all\n#1773562420\nvi caf\xc3\xa9.txt\n#1773566000\nls\n");
  EstimateElapsed(bash, 10 * 60);
  ParsedEntries fish =
      ParseFishHistory("- cmd: git commit\n  when: 1773562330\n");
  EstimateElapsed(fish, 10 * 60);
  ImportCounts counts;
  std::string error;
  ASSERT_TRUE(MergeIntoLog("LOG", bash, false, counts, &error)) << error;
  ASSERT_TRUE(MergeIntoLog("LOG", fish, false, counts, &error)) << error;
  const auto got = test::ReadLog("LOG");
  ASSERT_EQ(got.size(), 4u);
  const struct {
    const char *date, *time, *command;
    std::int32_t elapsed;
  } want[] = {{"260315", "0812", "MAKE ALL", 100},
              {"260315", "0812", "GIT COMMIT", 0},
              {"260315", "0813", "VI CAF\x82.TXT", 600},
              {"260315", "0913", "LS", 0}};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].kind, RecordKind::Run);
    EXPECT_EQ(got[i].date, want[i].date);
    EXPECT_EQ(got[i].time, want[i].time);
    EXPECT_EQ(got[i].command, want[i].command);
    EXPECT_EQ(got[i].elapsed, want[i].elapsed);
  }
}

}  // namespace
}  // namespace tmx::logger
