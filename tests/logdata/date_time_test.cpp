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

// A blank inside the month or day: record dates compare with the typed text
// (YYMMDD, the blank below every digit), so the date is cut at the blank.
TEST(DateTime, ATypedDateWithABlankInItsMonthOrDayIsCutThere) {
  struct Case {
    const char* typed;
    std::int32_t from;
    std::int32_t to;
    bool incomplete;
  };
  const std::vector<Case> cases = {
      {"12-31-91", 911231, 911231, false},
      {"03-15-26", 1260315, 1260315, false},
      // "91123 ": 911229 is below it, 911230 above.
      {"12-3 -91", 911230, 911229, true},
      // "911 01": September is below it, October above.
      {"1 -01-91", 911001, 910930, true},
      {"12- 5-91", 911201, 911130, true},
      {" 1-05-91", 910101, 901231, true},
      {"02-2 -92", 920220, 920219, true},
      {"02-3 -91", 910301, 910228, true},  // no 29 February in 1991
      {"12-.1-91", 911201, 911130, true},  // the point stands below digits too
      // After 1999 the same rule, in the order of the years from 2000 on.
      {"12-3 -05", 1051230, 1051229, true},
      {"1 -01-00", 1001001, 1000930, true},
      {" 1-05-00", 1000101, 991231, true},
      // Without a year the date is no date (MakeDateRange).
      {"12-3 -  ", 123, 123, false},
      {"  -  -  ", 0, 0, false},
  };
  for (const Case& c : cases) {
    const TypedDateLimits l = LimitsOfTypedDate(c.typed);
    EXPECT_EQ(l.from, c.from) << c.typed;
    EXPECT_EQ(l.to, c.to) << c.typed;
    EXPECT_EQ(l.incomplete, c.incomplete) << c.typed;
  }
  // Against every day of 1980-2079: `from` is the first date whose YYMMDD
  // text is not below the typed one, `to` the last one not above it (the
  // years from 2000 on after 1999).
  const char* typed[] = {"12-3 -91", "1 -01-91", " 1-05-91",
                         "02-2 -92", "12-3 -05", "1 -01-00"};
  for (const char* t : typed) {
    const TypedDateLimits l = LimitsOfTypedDate(t);
    const std::string mdy = t;
    const std::string text =
        mdy.substr(6, 2) + mdy.substr(0, 2) + mdy.substr(3, 2);
    const bool nextCentury = text[0] < '8';
    for (std::int32_t n = DayNumber(800101), end = DayNumber(1791231); n <= end;
         ++n) {
      // Back from the day number to the date.
      const std::int32_t z = n - 1721119, c = (4 * z - 1) / 146097;
      const std::int32_t d4 = 4 * z - 1 - 146097 * c, y0 = d4 / 4;
      const std::int32_t a = (4 * y0 + 3) / 1461,
                         r = (4 * y0 + 3 - 1461 * a + 4) / 4;
      const std::int32_t m0 = (5 * r - 3) / 153, day = r - (153 * m0 + 2) / 5;
      std::int32_t year = 100 * c + a, month = m0 + 3;
      if (month > 12) {
        month -= 12;
        ++year;
      }
      const std::int32_t date = (year - 1900) * 10000 + month * 100 + day;
      ASSERT_EQ(DayNumber(date), n);
      const std::string ymd = DateNumberToYmd(date);
      const bool sameCentury = (ymd[0] < '8') == nextCentury;
      // Across the century the earlier century is below.
      const bool below = sameCentury ? ymd < text : nextCentury;
      EXPECT_EQ(date >= l.from, !below) << t << " " << date;
      EXPECT_EQ(date <= l.to, below) << t << " " << date;
    }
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
