/*
 * Checks how a report's date range is turned into a table of periods and how seconds are added up
 * in it. Settings made from config slots go to PreparePeriods, which lays out the rows, their
 * labels and the column headings; AddToPeriod then finds the row by date and the column by
 * category. Rows count from 1, and category k has column k + 1, so a row is 22 cells wide. The
 * table must be prepared before time is added, and ClearPeriods empties it again.
 */
#include "engine/period_table.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace tmx {
namespace {

// Slots 2 and 3 take the dates as month-day-year, slot 10 the time format and slot 11 the summary
// letter. An empty summary gives the same single period as "T".
ReportSettings Range(const char* start, const char* end, const char* summary) {
  CfgSlots cfg;
  cfg[2] = start;
  cfg[3] = end;
  cfg[10] = "S";
  cfg[11] = summary;
  return TakeReportSettings(cfg);
}

TEST(Periods, CountAndLabelsFollowTheKeysOfTheRange) {
  struct Case {
    const char* start;
    const char* end;
    const char* summary;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      {"03-15-91", "03-22-91", "W", {"91 W 11", "91 W 12"}},
      // March is a written period too (a count from days alone gives 2).
      {"01-15-91", "03-14-91", "M", {"91 M  1", "91 M  2", "91 M  3"}},
      {"10-15-91",
       "02-01-92",
       "M",
       {"91 M 10", "91 M 11", "91 M 12", "92 M  1", "92 M  2"}},
      {"03-15-91",
       "12-31-91",
       "Q",
       {"91 Q  1", "91 Q  2", "91 Q  3", "91 Q  4"}},
      {"03-15-91", "12-31-93", "T", {"91 T  1"}},
      {"03-15-91", "12-31-93", "", {"91 T  1"}},
      {"01-05-05", "02-01-05", "M", {"05 M  1", "05 M  2"}},
      {"01-01-26", "03-15-26", "M", {"26 M  1", "26 M  2", "26 M  3"}},
      {"11-01-99",
       "02-15-00",
       "M",
       {"99 M 11", "99 M 12", "00 M  1", "00 M  2"}},
      {"12-24-99", "01-10-00", "W", {"99 W 52", "00 W  1", "00 W  2"}},
      {"10-01-99", "01-01-00", "Q", {"99 Q  4", "00 Q  1"}},
      // An end before the start still leaves one period.
      {"03-15-91", "01-01-91", "M", {"91 M  3"}},
  };
  for (const Case& c : cases) {
    PeriodTable t;
    PreparePeriods(Range(c.start, c.end, c.summary), CfgSlots{}, t);
    ASSERT_EQ(t.count, static_cast<int>(c.labels.size()))
        << c.start << " " << c.summary;
    // Row 0 has a label entry too, so the comparison starts one past it.
    EXPECT_EQ(std::vector<std::string>(t.labels.begin() + 1, t.labels.end()),
              c.labels)
        << c.start << " " << c.summary;
    EXPECT_EQ(t.seconds.size(), static_cast<std::size_t>(t.count + 1) * 22);
  }
}

// Weeks 48 to 52 of 1990 and 1 to 5 of 1991 make the ten rows.
TEST(Periods, AYearOfWeeksWrapsAfterWeek52) {
  PeriodTable t;
  PreparePeriods(Range("12-01-90", "01-31-91", "W"), CfgSlots{}, t);
  // 1 to 7 December 1990 is week 48; 31 December shares its key with
  // 1 January 1991, so week 53 never gets a row of its own.
  ASSERT_EQ(t.count, 10);
  EXPECT_EQ(t.labels[1], "90 W 48");
  EXPECT_EQ(t.labels[5], "90 W 52");
  EXPECT_EQ(t.labels[6], "91 W  1");
  EXPECT_EQ(t.labels[10], "91 W  5");
}

TEST(Periods, HeadingsNameTheTimeFormatAndTheCategories) {
  struct Case {
    const char* format;
    const char* label;
  };
  CfgSlots cfg;
  // The name of category k is in slot 25 * k + 1: 26 for category 1, 51 for 2 and 501 for 20.
  cfg[26] = "WORDPROCESSING";
  cfg[51] = "SPREADSHEETS AND CHARTS";
  cfg[501] = "GAMES";
  for (const Case& c :
       {Case{"S", "Time:SECONDS"}, Case{"M", "Time:MINUTES"},
        Case{"H", "Time:HHHH:MM"}, Case{"", ""}, Case{"X", ""}}) {
    ReportSettings r = Range("03-15-91", "03-22-91", "W");
    // Replaces the "S" that Range always sets; an empty format becomes a blank, which gets no
    // label, just like the unknown "X".
    r.timeFormatLetter = c.format[0] ? c.format[0] : ' ';
    PeriodTable t;
    PreparePeriods(r, cfg, t);
    EXPECT_EQ(t.timeLabel, c.label);
    EXPECT_EQ(t.headings[1], "* NO CATEGORY *");
    EXPECT_EQ(t.headings[2], "WORDPROCESSING");
    // Names are cut to 15 characters.
    EXPECT_EQ(t.headings[3], "SPREADSHEETS AN");
    EXPECT_EQ(t.headings[4], "");
    EXPECT_EQ(t.headings[21], "GAMES");
  }
}

TEST(Periods, TimeLandsInTheRowOfItsPeriodAndColumnOfItsCategory) {
  PeriodTable t;
  PreparePeriods(Range("01-15-91", "03-14-91", "M"), CfgSlots{}, t);
  AddToPeriod(t, 910301, 1, 105);  // March: row 3
  AddToPeriod(t, 910310, 1, 900);
  AddToPeriod(t, 910115, 0, 7);    // no category: column 1
  AddToPeriod(t, 910228, 20, 0);   // counted, even with no time
  AddToPeriod(t, 901231, 1, 50);   // before the first period
  AddToPeriod(t, 910401, 1, 50);   // after the last
  AddToPeriod(t, 910301, 21, 50);  // no such category
  // Walks row 0 and column 0 as well, so a value dropped in the wrong place would show. The filled
  // flag tells a cell that received 0 seconds from one never touched; 105 + 900 gives the 1005 in
  // March.
  std::vector<std::tuple<int, int, std::int64_t>> filled;
  for (int row = 0; row <= t.count; ++row) {
    for (int col = 0; col < 22; ++col) {
      if (t.filled[t.Cell(row, col)]) {
        filled.emplace_back(row, col, t.seconds[t.Cell(row, col)]);
      }
    }
  }
  EXPECT_EQ(filled, (std::vector<std::tuple<int, int, std::int64_t>>{
                        {1, 1, 7}, {2, 21, 0}, {3, 2, 1005}}));
}

// Dates as numbers count years from 1900, so 1 January 2000 is 1000101 and sorts after 991231,
// although its label starts with "00".
TEST(Periods, KeysRunOnAcrossTheCentury) {
  PeriodTable t;
  PreparePeriods(Range("12-01-99", "01-31-00", "M"), CfgSlots{}, t);
  AddToPeriod(t, 991231, 2, 60);
  AddToPeriod(t, 1000101, 2, 120);
  EXPECT_EQ(t.seconds[t.Cell(1, 3)], 60);
  EXPECT_EQ(t.seconds[t.Cell(2, 3)], 120);
  // With "T" the date has no influence: 1991 and 2026 share one key.
  EXPECT_EQ(PeriodKey('T', 910101), PeriodKey('T', 1260315));
  EXPECT_EQ(PeriodKey('X', 910101), 1);
}

TEST(Periods, ClearEmptiesTheTable) {
  PeriodTable t;
  CfgSlots cfg;
  // A named category and the "S" format give the heading and time label something to lose, so the
  // checks for empty text below mean something.
  cfg[26] = "WP";
  PreparePeriods(Range("01-15-91", "03-14-91", "M"), cfg, t);
  AddToPeriod(t, 910301, 1, 105);
  ClearPeriods(t);
  EXPECT_EQ(t.count, 0);
  EXPECT_TRUE(t.labels.empty());
  EXPECT_TRUE(t.seconds.empty());
  EXPECT_TRUE(t.filled.empty());
  EXPECT_EQ(t.headings[2], "");
  EXPECT_EQ(t.timeLabel, "");
}

}  // namespace
}  // namespace tmx
