#include "logdata/date_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tmx {
namespace {

struct TextCase {
  std::string input;
  std::string expected;
};

TEST(DateTime, DateTexts) {
  const std::vector<TextCase> dashes = {
      {"", "  -  -  "},         {"1231", "12-31-  "}, {"123190", "12-31-90"},
      {"12345678", "12-34-56"}, {"1", "1 -  -  "},
  };
  for (const auto& c : dashes)
    EXPECT_EQ(InsertDateDashes(c.input), c.expected) << c.input;

  const std::vector<TextCase> mdy = {
      {"901221", "12-21-90"}, {"", "  -  -  "},        {"910105", "01-05-91"},
      {"260315", "03-15-26"}, {"1260315", "03-15-26"}, {"1000101", "01-01-00"},
  };
  for (const auto& c : mdy)
    EXPECT_EQ(FormatYmdAsMdy(c.input), c.expected) << c.input;

  const std::vector<TextCase> slash = {
      {"901221", "12/21/90"},
      {"50101", "10/1/50"},
      {"1260315", "03/15/26"},
      {"991231", "12/31/99"},
  };
  for (const auto& c : slash)
    EXPECT_EQ(FormatYmdAsSlashMdy(c.input), c.expected) << c.input;
}

TEST(DateTime, ParseMdyToYmdReadsTwoDigitYearsIntoTheCenturyWindow) {
  struct Case {
    std::string input;
    std::int32_t expected;
  };
  const std::vector<Case> cases = {
      {"12-21-90", 901221},
      {"01-05-91", 910105},
      {"01-01-80", 800101},
      {"12-31-99", 991231},
      {"01-05-05", 1050105},
      {"01-01-00", 1000101},
      {"03-15-26", 1260315},
      {"12-31-79", 1791231},
      // No year: the blank mask, a date typed without its year, a half year.
      {"  -  -  ", 0},
      {"12-21-  ", 1221},
      {"12-21-9 ", 1221},
      {"12-21- 9", 1221},
      {"", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseMdyToYmd(c.input), c.expected) << c.input;
    EXPECT_EQ(ParseMdyToYmd(c.input) >= kFirstDateWithYear, c.expected >= 10000)
        << c.input;
  }
}

TEST(DateTime, DateNumbersAndTheirYmdTextsConvertBothWays) {
  struct Case {
    std::int32_t date;
    std::string ymd;
  };
  const std::vector<Case> cases = {
      {901221, "901221"}, {1260315, "260315"}, {1000101, "000101"},
      {991231, "991231"}, {1791231, "791231"}, {800101, "800101"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateNumberToYmd(c.date), c.ymd) << c.date;
    EXPECT_EQ(YmdToDateNumber(c.ymd), c.date) << c.ymd;
    EXPECT_EQ(YmdToDateNumber(std::to_string(c.date)), c.date) << c.date;
    EXPECT_EQ(ParseMdyToYmd(FormatYmdAsMdy(DateNumberToYmd(c.date))), c.date)
        << c.date;
  }
  // Dates without a year keep their digits, as typed.
  EXPECT_EQ(DateNumberToYmd(0), "0");
  EXPECT_EQ(DateNumberToYmd(1221), "1221");
  EXPECT_EQ(YmdToDateNumber("  0315"), 315);
}

TEST(DateTime, DayNumbers) {
  struct Case {
    std::int32_t date;
    std::int32_t expected;
  };
  const std::vector<Case> cases = {
      {900101, 2447893},  {901221, 2448247}, {920229, 2448682},
      {920301, 2448683},  {0, 2414989},      {1000101, 2451545},
      {1260315, 2461115},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DayNumber(c.date), c.expected) << c.date;

  struct Gap {
    std::int32_t later, earlier, days;
  };
  const std::vector<Gap> gaps = {
      {920301, 920228, 2},   {910301, 910228, 1},     {900101, 891231, 1},
      {1000101, 991231, 1},  {1000301, 1000228, 2},   {1000301, 1000229, 1},
      {1010301, 1010228, 1}, {1000101, 900101, 3652},
  };
  for (const auto& g : gaps) {
    EXPECT_EQ(DayNumber(g.later) - DayNumber(g.earlier), g.days)
        << g.later << " " << g.earlier;
  }
}

// Every calendar day of the two-digit-year window, checked against the
// standard library's calendar: one day apart, and the true Julian Day Number.
TEST(DateTime, DayNumberCountsEveryDayFrom1980To2079) {
  using namespace std::chrono;
  constexpr int kUnixEpochJdn = 2440588;
  sys_days day = sys_days{year{1980} / January / 1};
  const sys_days stop = sys_days{year{2080} / January / 1};
  for (; day < stop; day += days{1}) {
    year_month_day ymd{day};
    std::int32_t n = (static_cast<int>(ymd.year()) - 1900) * 10000 +
                     static_cast<int>(unsigned{ymd.month()}) * 100 +
                     static_cast<int>(unsigned{ymd.day()});
    ASSERT_EQ(DayNumber(n), day.time_since_epoch().count() + kUnixEpochJdn)
        << n;
  }
}

TEST(DateTime, PeriodKeys) {
  struct Case {
    std::int32_t (*key)(std::int32_t);
    std::int32_t date;
    std::int32_t expected;
  };
  const std::vector<Case> cases = {
      {WeekKey, 900101, 4681},   {WeekKey, 900107, 4681},
      {WeekKey, 900108, 4682},   {WeekKey, 901231, 4733},
      {WeekKey, 910101, 4733},   {WeekKey, 921230, 4837},
      {WeekKey, 921231, 4837},   {WeekKey, 930101, 4837},
      {MonthKey, 901231, 1092},  {MonthKey, 910101, 1093},
      {QuarterKey, 901221, 364},
  };
  for (const auto& c : cases) EXPECT_EQ(c.key(c.date), c.expected) << c.date;

  // Keys that follow each other: the later date's key is one more.
  struct Step {
    std::int32_t (*key)(std::int32_t);
    std::int32_t earlier, later;
  };
  const std::vector<Step> steps = {
      {WeekKey, 900107, 900108},
      {MonthKey, 901231, 910101},
      {QuarterKey, 900331, 900401},
      {MonthKey, 991231, 1000101},
      {QuarterKey, 991231, 1000101},
      // Week 52 of 1999 ends on 30 December; 31 December is week 53, which
      // shares its key with 1-7 January 2000 like every year's week 53.
      {WeekKey, 991230, 991231},
      {WeekKey, 991230, 1000101},
      {WeekKey, 1000107, 1000108},
      {WeekKey, 1001229, 1001230},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(s.key(s.later) - s.key(s.earlier), 1)
        << s.earlier << " -> " << s.later;
  }
  EXPECT_EQ(WeekKey(991231), WeekKey(1000107));
  EXPECT_EQ(WeekKey(1001230), WeekKey(1010101));  // 2000 is a leap year
}

TEST(DateTime, Times) {
  struct Case {
    std::string text;
    std::int32_t seconds;
  };
  const std::vector<Case> cases = {
      {"0812", 29520},
      {"000145", 105},
      {"123456", 45296},
      {"", 0},
      {"2359", 86340},
      {"995959", 359999},
      {"12345", 12 * 3600 + 34 * 60 + 45},
      {"0001", 60},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TimeToSeconds(c.text), c.seconds) << c.text;

  struct Duration {
    std::int32_t seconds;
    std::string text;
  };
  const std::vector<Duration> durations = {
      {0, "0000:00"},        {3599, "0000:59"}, {45296, "0012:34"},
      {36000000, "0000:00"}, {-90, "0000:-1"},  {86399, "0023:59"},
  };
  for (const auto& d : durations)
    EXPECT_EQ(FormatHoursMinutes(d.seconds), d.text) << d.seconds;
}

}  // namespace
}  // namespace tmx
