// The one count: a log counted in two parts and merged gives, at every cut,
// the figures of the log counted whole (totals, days in use, the scan
// screen's rows, the period cells, the HTML report's month and day tables
// and the switch-on periods), and so does a count of every record on its
// own merged in turn.
#include "engine/count.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/report_settings.h"
#include "support/test_support.h"

namespace tmx {
namespace {

// Crosses days, weeks and the range's both edges, with switch-ons on the
// first and the last record of a day, a record too long for the reader's
// buffer, a short one, a match through the date digits and a log that goes
// back in time.
std::vector<std::string> Records() {
  return {
      "9102281000000100  WP OLD.DOC",  // before the range
      "9102281100",
      "9103010800",  // the range's first day
      "9103010812000145  wp report.doc",
      "9103011000001500  REPORT PRINT",
      "9103031000000200  EDIT X",
      "9103040805",
      "9103040810003000  LS -L",
      "9103040900000100  " + std::string(200000, 'l') + " REPORT",
      "9103040930",
      "short",
      "9103111000000100  WP Y",
      "9103150800",
      "9103151000000315  ANYTHING",  // "0315" in its date
      "9103150900",
      "9103311000000100  WP LAST",  // the range's last day
      "9104010900000100  WP AFTER",
      "9104010900",
      "9103311100000100  WP BACK",
      "9103311200",
  };
}

struct Setup {
  CfgSlots cfg;
  Matcher matches;
  PeriodTable periods;
  ChartTables charts;
  CountRules rules;
};

std::unique_ptr<Setup> MakeSetup() {
  auto s = std::make_unique<Setup>();
  const std::string settings[] = {"T.LOG",   "03-01-91", "03-31-91",
                                  "150",     " 60",      "0.085",
                                  "T.CSV",   "Commas",   "DATES/CATEGORIES",
                                  "Seconds", "Weekly",   "Yes"};
  for (int k = 1; k <= 12; ++k) s->cfg[k] = settings[k - 1];
  s->cfg[51] = "WORDPROC";
  s->cfg[52] = "WP";
  s->cfg[53] = "EDIT ";
  s->cfg[76] = "DATES";
  s->cfg[77] = "0315";
  s->cfg[126] = "REPORTS";
  s->cfg[127] = "REPORT";
  const ReportSettings r = TakeReportSettings(s->cfg);
  BuildCategoryMatcher(s->cfg, s->matches);
  PreparePeriods(r, s->cfg, s->periods);
  PrepareChartTables(r, s->cfg, true, s->charts);
  s->rules.range = MakeDateRange(r.startDay, r.endDay);
  s->rules.matches = &s->matches;
  s->rules.periods = &s->periods;
  s->rules.charts = &s->charts;
  return s;
}

std::string LogOf(const std::vector<std::string>& records) {
  std::string log;
  for (const std::string& r : records) log += r + "\r\n";
  return log;
}

// Counts records [from, to) of the log, each part with a counter of its own
// as a worker has; the reader's buffer is smaller than the long record.
ScanCount CountPart(const Setup& s, std::size_t from, std::size_t to) {
  const std::vector<std::string> all = Records();
  Counter counter;
  StartCounter(counter, s.rules);
  LogReaderOptions options;
  options.bufferBytes = 64 * 1024;
  LogReader reader;
  reader.OpenLogFromMemory(
      LogOf(std::vector<std::string>(all.begin() + from, all.begin() + to)),
      options);
  ScanCount k;
  while (!reader.LogAtEnd())
    EXPECT_TRUE(Count(k, counter, reader.ReadLogRecord(&counter.pieces)));
  return k;
}

// The whole scan's count with its own tables, and what they hold.
struct Whole {
  PeriodTable periods;
  ChartTables charts;
  SwitchOnState usage;
  ScanCount count;
  explicit Whole(const Setup& s) : periods(s.periods), charts(s.charts) {
    usage.keepLimit = 100;
    count.tables = CountTables{&periods, &charts, &usage};
  }
};

// Everything a count ends with, as text, so that two are compared at once.
std::string Figures(const Whole& w) {
  const RunTotals t = TotalsOf(w.count);
  std::string out = "bytes " + std::to_string(t.bytesRead) + " total " +
                    std::to_string(t.totalSeconds) + " days " +
                    std::to_string(t.daysInUse) + " shown " +
                    std::to_string(w.count.daysAtLastRun) + " last " +
                    t.lastDay + " current " + t.currentDate + "\n";
  for (int c = 0; c <= kCategories; ++c) {
    const CategoryRow& row = w.count.rows[c];
    out += std::to_string(t.categorySeconds[c]) + " " +
           (row.used ? std::string(row.command.data(), row.length) : "-") +
           "\n";
  }
  auto cells = [&](const PeriodTable& p) {
    for (std::size_t i = 0; i < p.seconds.size(); ++i)
      if (p.filled[i]) out += std::to_string(i) + "=" +
                              std::to_string(p.seconds[i]) + " ";
    out += "\n";
  };
  cells(w.periods);
  cells(w.charts.months);
  for (std::size_t d = 0; d < w.charts.days.seconds.size(); ++d)
    if (w.charts.days.used[d])
      out += std::to_string(d) + ":" +
             std::to_string(w.charts.days.seconds[d]) + " ";
  out += "\n" + w.usage.pending + std::to_string(w.usage.ended) + " kept " +
         std::to_string(w.usage.kept.size()) + " open " + w.usage.onDate +
         " " + std::to_string(w.usage.inUse);
  return out;
}

TEST(Count, TheLogCountedWholeHasItsFigures) {
  test::TempDir dir;  // the switch-on periods' work file is made here
  const auto s = MakeSetup();
  Whole w(*s);
  Merge(w.count, CountPart(*s, 0, Records().size()));
  const RunTotals t = TotalsOf(w.count);
  // 1, 3, 4, 11, 15 and 31 March.
  EXPECT_EQ(t.daysInUse, 6);
  EXPECT_EQ(w.count.daysAtLastRun, 6);
  EXPECT_EQ(t.categorySeconds[2], 105 + 120 + 60 + 60 + 60);  // WP, EDIT
  EXPECT_EQ(t.categorySeconds[3], 195);                 // through "0315"
  EXPECT_EQ(t.categorySeconds[5], 900 + 60);  // the long one's at its end
  EXPECT_EQ(t.categorySeconds[0], 1800);
  EXPECT_EQ(t.lastDay, "910331");
  EXPECT_EQ(w.usage.ended, 5);
  EXPECT_NE(w.usage.pending.find(
                "  03/04/91 @ 08:05   03/04/91 @ 09:00   0000:55   0000:31"),
            std::string::npos)
      << w.usage.pending;
}

TEST(Count, TwoPartsMergedAtEveryCutAreTheWhole) {
  test::TempDir dir;
  const auto s = MakeSetup();
  const std::size_t n = Records().size();
  Whole whole(*s);
  Merge(whole.count, CountPart(*s, 0, n));
  const std::string want = Figures(whole);
  for (std::size_t cut = 0; cut <= n; ++cut) {
    const ScanCount first = CountPart(*s, 0, cut);
    const ScanCount second = CountPart(*s, cut, n);
    // Each part folded into the tables in turn, as the scan merges chunks.
    Whole folded(*s);
    Merge(folded.count, first);
    Merge(folded.count, second);
    EXPECT_EQ(Figures(folded), want) << "folded, cut before record " << cut;
    // The parts merged first, their lists joined, then folded.
    ScanCount joined = first;
    Merge(joined, second);
    Whole late(*s);
    Merge(late.count, joined);
    EXPECT_EQ(Figures(late), want) << "joined, cut before record " << cut;
  }
}

TEST(Count, EveryRecordCountedOnItsOwnAndMergedInTurnIsTheWhole) {
  test::TempDir dir;
  const auto s = MakeSetup();
  const std::size_t n = Records().size();
  Whole whole(*s);
  Merge(whole.count, CountPart(*s, 0, n));
  Whole each(*s);
  ScanCount joined;
  for (std::size_t r = 0; r < n; ++r) {
    const ScanCount one = CountPart(*s, r, r + 1);
    Merge(each.count, one);
    Merge(joined, one);
  }
  EXPECT_EQ(Figures(each), Figures(whole));
  Whole late(*s);
  Merge(late.count, joined);
  EXPECT_EQ(Figures(late), Figures(whole));
}

// A count says it is full before its lists grow past their limits, and
// a count merged away and cleared goes on as if it were new.
TEST(Count, AFullCountMergedAwayAndClearedGoesOnAsBefore) {
  test::TempDir dir;
  const auto s = MakeSetup();
  std::string log;
  for (int k = 0; k < 3000; ++k) log += "9103150800\r\n";
  Whole whole(*s);
  Counter counter;
  StartCounter(counter, s->rules);
  LogReader reader;
  reader.OpenLogFromMemory(log);
  ScanCount part;
  int full = 0;
  while (!reader.LogAtEnd()) {
    if (!Count(part, counter, reader.ReadLogRecord(&counter.pieces))) {
      ++full;
      EXPECT_LE(part.switchOns.size(), 2048u);
      Merge(whole.count, part);
      ClearCount(part);
    }
  }
  Merge(whole.count, part);
  EXPECT_EQ(full, 1);
  EXPECT_EQ(whole.usage.ended, 2999);
  EXPECT_EQ(TotalsOf(whole.count).daysInUse, 1);
}

}  // namespace
}  // namespace tmx
