// The date and time operations on any texts and numbers: no undefined
// behaviour, the fixed widths of the formatted texts, and for real dates
// agreement with the calendar of the standard library: day numbers count
// days, period keys never go back and step by at most one from a day to the
// next, and a typed date survives the way through its DateNumber.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "config/report_settings.h"
#include "fuzz/fuzz_support.h"
#include "logdata/date_time.h"

using namespace tmx;
using tmx::fuzz::Require;

namespace {

// Keeps only the last two decimal digits, so a year such as 2005 becomes "05" and a value below
// ten gets its leading zero.
std::string Two(unsigned v) {
  return std::string{static_cast<char>('0' + v / 10 % 10),
                     static_cast<char>('0' + v % 10)};
}

// The DateNumber of a calendar date of 1980-2079.
std::int32_t DateNumberOf(const std::chrono::year_month_day& ymd) {
  // Counting years from 1900 keeps the numbers in calendar order across 2000: 31 December 1999 is
  // 991231 and 1 January 2000 is 1000101, one digit longer.
  int year = static_cast<int>(ymd.year());
  return (year - 1900) * 10000 +
         static_cast<int>(static_cast<unsigned>(ymd.month())) * 100 +
         static_cast<int>(static_cast<unsigned>(ymd.day()));
}

void CheckAnyText(const std::string& t, std::int32_t n, std::int64_t wide) {
  const std::string dashes = InsertDateDashes(t);
  Require(dashes.size() == 8 && dashes[2] == '-' && dashes[5] == '-',
          "InsertDateDashes form");
  // Builds the expected text independently: at most six characters, short texts filled with
  // blanks. From "3" the two dashes must enclose blanks, giving "3 -  -  ".
  std::string padded = t.substr(0, std::min<std::size_t>(t.size(), 6));
  padded.resize(6, ' ');
  Require(dashes == padded.substr(0, 2) + "-" + padded.substr(2, 2) + "-" +
                        padded.substr(4, 2),
          "InsertDateDashes keeps the typed characters");
  const std::string mdy = FormatYmdAsMdy(t);
  Require(mdy.size() == 8 && mdy[2] == '-' && mdy[5] == '-',
          "FormatYmdAsMdy form");
  Require(FormatYmdAsSlashMdy(t).size() <= 8, "FormatYmdAsSlashMdy length");
  ParseMdyToYmd(t);
  // A date cut at a blank: the last day below the cut and the first one
  // above it are neighbours.
  const TypedDateLimits limits = LimitsOfTypedDate(t);
  if (limits.incomplete) {
    Require(DayNumber(limits.from) == DayNumber(limits.to) + 1,
            "LimitsOfTypedDate(" + t + ") leaves a gap or an overlap");
  } else {
    Require(limits.from == ParseMdyToYmd(t) && limits.to == limits.from,
            "LimitsOfTypedDate(" + t + ") of a whole date");
  }
  YmdToDateNumber(t);
  TimeToSeconds(t);
  Require(FormatHoursMinutes(n).size() == 7, "FormatHoursMinutes width");
  Require(FormatHoursMinutes64(wide).size() == 7, "FormatHoursMinutes64 width");
  // The bits of n are arbitrary, so these calls also see negative numbers and impossible dates.
  // Their results are dropped; the calls only have to return.
  DayNumber(n);
  WeekKey(n);
  MonthKey(n);
  QuarterKey(n);
  DateNumberToYmd(n);
  // Negative values are held to the width alone. Otherwise characters 0-3 are the hours and 5-6
  // the minutes, and hours wrap at 10000: n = 45296 must read as 12 and 34, while 2147483647 is
  // 596523 hours and must show 6523 and 14. Leading blanks would pass, since stoll skips them.
  if (n >= 0) {
    const std::string hm = FormatHoursMinutes(n);
    const std::int64_t hours = std::stoll(hm.substr(0, 4));
    const std::int64_t minutes = std::stoll(hm.substr(5, 2));
    Require(hours == n / 3600 % 10000 && minutes == n % 3600 / 60,
            "FormatHoursMinutes of " + std::to_string(n) + " is " + hm);
  }
}

void CheckDate(unsigned dayOffset, unsigned hhmmss) {
  using namespace std::chrono;
  const sys_days base = sys_days{year{1980} / January / 1};
  // 36525 is the number of days in these 100 years, 25 of them leap years. A span of exactly a
  // century gives each two-digit year one meaning, which the round trip below needs. For the last
  // day, next is 1 January 2080, so DayNumber and the keys must cope with 1800101 too.
  const sys_days day = base + days{dayOffset % 36525};  // 1980-2079
  const year_month_day ymd{day};
  const year_month_day next{day + days{1}};
  const std::int32_t n = DateNumberOf(ymd);
  const std::int32_t m = DateNumberOf(next);

  const std::string typed =
      Two(static_cast<unsigned>(ymd.month())) + "-" +
      Two(static_cast<unsigned>(ymd.day())) + "-" +
      Two(static_cast<unsigned>(static_cast<int>(ymd.year())));
  Require(ParseMdyToYmd(typed) == n, "ParseMdyToYmd(" + typed + ")");
  const std::string ymdText = DateNumberToYmd(n);
  Require(ymdText.size() == 6, "DateNumberToYmd of " + std::to_string(n));
  Require(YmdToDateNumber(ymdText) == n, "YmdToDateNumber(" + ymdText + ")");
  Require(FormatYmdAsMdy(ymdText) == typed, "FormatYmdAsMdy(" + ymdText + ")");
  // The decimal form has six digits before 2000 and seven from then on; both must format to the
  // same typed date, as 1050307 to "03-07-05".
  Require(FormatYmdAsMdy(std::to_string(n)) == typed,
          "FormatYmdAsMdy of seven digits");
  Require(FormatYmdAsSlashMdy(ymdText) == typed.substr(0, 2) + "/" +
                                              typed.substr(3, 2) + "/" +
                                              typed.substr(6, 2),
          "FormatYmdAsSlashMdy(" + ymdText + ")");

  // Only differences are compared, so DayNumber may count from any origin. The count is negative
  // before 1990, down to -3653 for 1 January 1980.
  const std::int64_t count = (day - sys_days{year{1990} / January / 1}).count();
  Require(DayNumber(n) - DayNumber(900101) == count,
          "DayNumber(" + std::to_string(n) + ") is not " +
              std::to_string(count) + " days after 1 January 1990");
  Require(DayNumber(m) - DayNumber(n) == 1, "DayNumber of the next day");
  // A key must run on across a year's end: from 991231 to 1000101 it may rise by one at most,
  // which a plain year-and-month number would not satisfy.
  for (auto key : {WeekKey, MonthKey, QuarterKey}) {
    const std::int32_t step = key(m) - key(n);
    Require(step == 0 || step == 1, "a period key stepped by " +
                                        std::to_string(step) + " from " +
                                        std::to_string(n));
  }
  Require((MonthKey(m) != MonthKey(n)) == (next.month() != ymd.month()),
          "MonthKey change");

  // The fields are any two digits, not just clock times: 123456 gives 12, 34 and 56, hence 45296
  // seconds, and 999999 must still give 362439.
  const unsigned h = hhmmss / 10000 % 100, mi = hhmmss / 100 % 100,
                 s = hhmmss % 100;
  const std::string hms = Two(h) + Two(mi) + Two(s);
  Require(
      TimeToSeconds(hms) == static_cast<std::int32_t>(h * 3600 + mi * 60 + s),
      "TimeToSeconds(" + hms + ")");
  Require(TimeToSeconds(hms.substr(0, 4)) ==
              static_cast<std::int32_t>(h * 3600 + mi * 60),
          "TimeToSeconds(" + hms.substr(0, 4) + ")");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  fuzz::FuzzInput in(data, size);
  std::uint32_t u = 0;
  // Byte gives 0 once the input ends, so short inputs still yield full numbers. The first four
  // bytes are also the upper half of w.
  for (int i = 0; i < 4; ++i) u = u << 8 | in.Byte();
  std::uint64_t w = u;
  for (int i = 0; i < 4; ++i) w = w << 8 | in.Byte();
  std::int32_t n;
  std::int64_t wide;
  // Copies the bit pattern, so that half of the unsigned values turn up as negative numbers.
  std::memcpy(&n, &u, sizeof n);
  std::memcpy(&wide, &w, sizeof wide);
  CheckDate(u >> 8, u);
  CheckAnyText(in.Rest(), n, wide);
  return 0;
}
