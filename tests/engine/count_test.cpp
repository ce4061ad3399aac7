// The one count: a log counted in two parts and merged gives, at every cut,
// the figures of the log counted whole (totals, days in use, the scan
// screen's rows, the period cells, the HTML report's month and day tables
// and the switch-on periods), and so does a count of every record on its
// own merged in turn.
#include "engine/count.h"

#include <gtest/gtest.h>

#include "engine/count_fixture.h"
#include "support/test_support.h"

namespace tmx {
namespace {

using test::CountPart;
using test::Figures;
using test::MakeSetup;
using test::Records;
using test::Whole;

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
