/*
 * Runs logs through the run walk and holds every result against something worked out another way:
 * plain string searches, the classifier, the usage report's own scan, and the printed report.
 * WalkRuns opens the log named by the settings and hands each run to a callback, while
 * StartRunWalk with Take lets the caller read the records. Both need a matcher already built from
 * the same configuration. Total seconds are kept per category, with index 0 for runs that no
 * string matched.
 */
#include "engine/run_walk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "cli/cli_fixture.h"
#include "config/run_context.h"
#include "logdata/log_reader.h"
#include "report/log_scan.h"
#include "engine/period_table.h"
#include "report/report_run.h"

namespace tmx {
namespace {

using test::ReadFile;
using test::WriteFile;

// Falls back to the current directory when TMX_SOURCE_DIR is unset. Call it with paths relative to
// the source tree, since a TempDir may be in force.
std::string SourceFile(const std::string& name) {
  const char* src = std::getenv("TMX_SOURCE_DIR");
  return ReadFile(std::string(src ? src : ".") + "/" + name);
}

// The usage report's own scan of the log.
RunTotals ReportTotals(const CfgSlots& cfg) {
  Screen s;
  UsageRun run;
  run.device = "LPT1";
  run.settings = TakeReportSettings(cfg);
  PreparePeriods(run.settings, cfg, run.periods);
  BuildCategoryMatcher(cfg, run.matches);
  LogReader log;
  EXPECT_TRUE(OpenRunLog(log, run.settings.logName).ok());
  ScanLog(s, run, log);
  return run.totals;
}

// Random match strings cut from the log's own records, digits included, so
// that strings shadow each other and match through the dates.
CfgSlots RandomRules(const CfgSlots& base,
                     const std::vector<std::string>& records,
                     std::mt19937& rng) {
  CfgSlots cfg = base;
  // Slots 26 to 525 are twenty categories of 25 slots each. All are emptied first, so that only
  // the random strings can match.
  for (int slot = 26; slot <= 525; ++slot) cfg[slot].clear();
  for (int i = 0; i < 40; ++i) {
    const std::string& r = records[rng() % records.size()];
    // Needs records that are not empty, or the remainder would divide by zero. The caller keeps
    // only records longer than ten characters.
    size_t at = rng() % r.size();
    size_t len = 1 + rng() % 6;
    int category = 1 + static_cast<int>(rng() % 20);
    // Category 1 gets slots 27 to 47 and category 20 gets 502 to 522, so the first slot of a
    // block, such as 26, stays empty. Two draws may hit the same slot, and then the later string
    // replaces the earlier.
    int slot = 25 * category + 2 + static_cast<int>(rng() % 21);
    // Near the end of a record substr returns fewer than len characters, but at least one because
    // at lies inside the record.
    cfg[slot] = r.substr(at, len);
  }
  return cfg;
}

TEST(RunWalk, EveryRunHasTheReportsCategoryAndTheCategoriesAddUpToTheReports) {
  test::TempDir dir;
  CfgSlots demo;
  LoadConfigText(SourceFile("examples/DEMO.CFG"), demo);
  const std::string log = SourceFile("examples/DEMO.LOG");
  // The log is written under the name in slot 1, because WalkRuns and ReportTotals each open it
  // from disk by the configured name.
  WriteFile(demo[1], log);
  std::vector<std::string> records;
  LogReader reader;
  reader.OpenLogFromMemory(log);
  while (!reader.LogAtEnd()) {
    std::string text(reader.ReadLogRecord().text);
    // A bare switch-on record is ten characters long and is no run, so it yields no match strings.
    if (text.size() > 10) records.push_back(text);
  }
  ASSERT_GT(records.size(), 100u);
  // The fixed seed makes a failing round come out the same on each run.
  std::mt19937 rng(17);
  for (int round = 0; round < 30; ++round) {
    // Round 0 tests the demo rules as they stand; the other 29 replace them with random ones.
    const CfgSlots cfg = round == 0 ? demo : RandomRules(demo, records, rng);
    Matcher table;
    BuildCategoryMatcher(cfg, table);
    std::array<std::int64_t, kCategories + 1> seconds{};
    std::string error;
    long runs = 0;
    ASSERT_TRUE(WalkRuns(
        TakeReportSettings(cfg), table,
        [&](const RunSeen& run) {
          ++runs;
          seconds[run.category] += run.elapsed;
          // The strings found agree with the classifier: the first one won.
          const int byHits =
              run.winner == kNoMatch ? 0 : table.entries[run.winner].category;
          ASSERT_EQ(byHits, run.category) << run.text;
          ASSERT_EQ(run.category, Classify(table, run.text)) << run.text;
          // Every string that occurs is there, once, in table order.
          std::vector<std::int32_t> expected;
          // The expected list comes from a plain search for each entry, independent of the
          // matcher, and its ascending indexes also check the order of the hits.
          for (size_t i = 0; i < table.entries.size(); ++i) {
            if (run.text.find(table.entries[i].text) !=
                std::string_view::npos) {
              expected.push_back(static_cast<std::int32_t>(i));
            }
          }
          std::vector<std::int32_t> found;
          for (const RecordHit& h : *run.hits) found.push_back(h.entry);
          ASSERT_EQ(found, expected) << run.text;
          for (const RecordHit& h : *run.hits) {
            const std::string& s = table.entries[h.entry].text;
            ASSERT_EQ(run.text.substr(h.first, s.size()), s);
            ASSERT_EQ(run.text.find(s), h.first);
            // The first offset counts from the start of the whole record, inCommand from the start
            // of the command. A string can occur in the record and yet not in the command, and
            // then inCommand is npos.
            if (h.inCommand != std::string_view::npos) {
              ASSERT_EQ(run.command.find(s), h.inCommand);
            } else {
              ASSERT_EQ(run.command.find(s), std::string_view::npos);
            }
            // Only in the digits: every occurrence starts in characters 1-16.
            const size_t later = run.text.find(s, kDigitsEnd);
            ASSERT_EQ(h.digitsOnly,
                      h.first < kDigitsEnd && later == std::string_view::npos)
                << s << " in " << run.text;
          }
        },
        error))
        << error;
    // Without this a walk that found no runs would skip every check in the callback.
    ASSERT_GT(runs, 0);
    EXPECT_EQ(seconds, ReportTotals(cfg).categorySeconds) << "round " << round;
  }
}

TEST(RunWalk, ARecordTooLongToHoldIsClassifiedWhole) {
  test::TempDir dir;
  // Slot 27 belongs to category 1 and slot 52 to category 2, so DEEPWORD becomes entry 0 and WP
  // entry 1.
  const CfgSlots cfg = test::MarchConfig({{27, "DEEPWORD"}, {52, "WP"}});
  // Far longer than the reader's buffer: the string is at its very end.
  const std::string longRun =
      "9103010800000500  X " + std::string(3 << 20, 'y') + " deepword";
  WriteFile("T.LOG", "9103010800000100  WP A\r\n" + longRun + "\r\n");
  Matcher table;
  BuildCategoryMatcher(cfg, table);
  std::array<std::int64_t, kCategories + 1> seconds{};
  std::vector<std::int32_t> winners;
  std::vector<std::int32_t> firstHits;
  std::vector<size_t> firstAt;
  std::string error;
  ASSERT_TRUE(WalkRuns(
      TakeReportSettings(cfg), table,
      [&](const RunSeen& run) {
        seconds[run.category] += run.elapsed;
        winners.push_back(run.winner);
        firstHits.push_back(run.hits->front().entry);
        firstAt.push_back(run.hits->front().first);
      },
      error))
      << error;
  EXPECT_EQ(winners, (std::vector<std::int32_t>{1, 0}));
  // The winner is among the hits even where only the whole record has it.
  EXPECT_EQ(firstHits, winners);
  // WP stands after 16 digits and two spaces, at offset 18. The long record's hit has no offset,
  // because its string lies beyond the text that is held.
  EXPECT_EQ(firstAt, (std::vector<size_t>{18, std::string_view::npos}));
  // The long run's duration digits 000500 are five minutes, or 300 seconds.
  EXPECT_EQ(seconds[1], 300);
  EXPECT_EQ(seconds, ReportTotals(cfg).categorySeconds);
}

// The walk as the loop that reads the log drives it: a record at a time,
// with the stream that saw a long record's pieces.
TEST(RunWalk, TakesTheRunsOfTheRangeOnlyAndALongRecordsWinnerFromItsStream) {
  const CfgSlots cfg = test::MarchConfig({{27, "DEEPWORD"}, {52, "WP"}});
  Matcher table;
  BuildCategoryMatcher(cfg, table);
  std::vector<std::pair<std::string, std::int32_t>> taken;
  RunWalk walk;
  StartRunWalk(walk, TakeReportSettings(cfg), table, [&](const RunSeen& run) {
    taken.emplace_back(std::string(run.text.substr(0, 10)), run.winner);
  });
  const std::string log =
      "9103010800\r\n"                     // a switch-on: no run
      "9102281000000100  WP OLD\r\n"        // before the range
      "9103011000000100  WP NEW\r\n"
      "9104011000000100  WP AFTER\r\n"      // after it
      "9103021100000200  X " + std::string(3 << 20, 'y') + " DEEPWORD\r\n";
  LogReader reader;
  LogReaderOptions small;
  // A 64 KiB buffer cannot hold the 3 MiB record, so it reaches the stream in pieces.
  small.bufferBytes = 64 * 1024;
  reader.OpenLogFromMemory(log, small);
  MatchStream stream;
  StartMatchStream(stream, table);
  const RecordPieces pieces{TakeMatchPiece, &stream};
  while (!reader.LogAtEnd()) {
    // The stream is restarted only if an earlier record went through it; otherwise that record's
    // matches would carry over into the next one.
    if (stream.position != 0) StartMatchStream(stream, table);
    walk.Take(reader.ReadLogRecord(&pieces), stream);
  }
  EXPECT_EQ(taken, (std::vector<std::pair<std::string, std::int32_t>>{
                       {"9103011000", 1}, {"9103021100", 0}}));
}

TEST(RunWalk, TheUncategorisedTotalIsThePrintedReportsNoCategoryFigure) {
  test::TempDir dir;
  WriteFile("DEMO.CFG", SourceFile("examples/DEMO.CFG"));
  WriteFile("DEMO.LOG", SourceFile("examples/DEMO.LOG"));
  test::ModeResult u = test::RunMode({"--uncategorised", "--config", "DEMO"});
  ASSERT_EQ(u.status, 0) << u.err;
  ASSERT_EQ(test::RunMode({"--report", "--config", "DEMO"}).status, 0);
  const std::string printed = ReadFile("LPT1");
  const size_t line = printed.find("* NO CATEGORY *....");
  ASSERT_NE(line, std::string::npos);
  // The label is 19 characters long and the seven-character figure starts 25 after the label's
  // beginning.
  const std::string figure = printed.substr(line + 25, 7);
  // A zero figure would let the comparison below pass without proving much.
  EXPECT_NE(figure, "0000:00");
  const std::string first = u.out.substr(0, u.out.find('\n'));
  EXPECT_EQ(first.substr(first.rfind(": ") + 2, 7), figure) << first;
}

}  // namespace
}  // namespace tmx
