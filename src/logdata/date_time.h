// Conversions between the date and time texts of the program and the whole
// numbers the reports compute with. Pure functions: no state, no errors; a
// malformed text gives a number made of whatever digits it has.
//
// DateNumber: (year - 1900) * 10000 + month * 100 + day, a signed 32-bit
// number. A two-digit year 80-99 means 1980-1999 and 00-79 means 2000-2079,
// so 21 December 1990 is 901221 and 15 March 2026 is 1260315. Printed dates
// always show the two-digit year (1260315 prints as 03-15-26).
//
// Missing year: a DateNumber below 10000 (0 for the blank mask "  -  -  ",
// 1221 for 12-21 typed without its year) carries no year. As the first date
// of a range it excludes nothing; as the last date it admits nothing (see
// MakeDateRange in log_reader.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tmx {

// Below this a DateNumber has no year.
constexpr std::int32_t kFirstDateWithYear = 10000;

// The DateNumber of a record's two-digit year and month-day (MMDD): years
// 80-99 are 1980-1999, 00-79 are 2000-2079. No branch on the century: it
// goes either way from one record to the next.
constexpr std::int32_t RecordDateNumber(std::int32_t yy,
                                        std::int32_t monthDay) {
  return (yy + 100 * (yy < 80)) * 10000 + monthDay;
}

// The digits typed into a date field shown as MM-DD-YY: characters 1-2, "-",
// 3-4, "-", 5-6, blank-filled; "" gives "  -  -  ".
std::string InsertDateDashes(std::string_view digits);

// YYMMDD text as MM-DD-YY, blank-filled ("" gives "  -  -  "). A text of
// seven digits, the decimal text of a 2000s DateNumber, loses its first digit.
std::string FormatYmdAsMdy(std::string_view ymd);

// MM-DD-YY text to DateNumber. When characters 7-8 are two digits, the number
// read from characters 7-8, 1-2, 4-5 (901221 for 12-21-90), plus 1000000 for
// the years 00-79 (1050105 for 01-05-05); a damaged month or day gives what
// its digits read as. Otherwise the year is missing and the result is the
// number read from characters 1-2, 4-5 alone, always below 10000.
std::int32_t ParseMdyToYmd(std::string_view mdy);

// The record dates a typed MM-DD-YY date admits as the first and as the last
// date of a range. Record dates are compared with what was typed as texts
// (YYMMDD, a blank below every digit), so a blank inside the month or day
// cuts the date there: as a last date "12-3 -91" admits up to 29 December
// 1991 (911229 is below "91123 ", 911230 is not), and as a first date it
// starts on 30 December; "1 -01-91" falls between September and October.
// Years 00-79 keep the same rule in their place after 1999. `from` and `to`
// are the first and last real calendar dates on either side of the cut.
// A complete date gives itself twice; a date without its year gives
// ParseMdyToYmd twice (below kFirstDateWithYear).
struct TypedDateLimits {
  std::int32_t from = 0;    // first record date at or above the typed text
  std::int32_t to = 0;      // last record date at or below it
  bool incomplete = false;  // a blank (or point) inside the month or day
};
TypedDateLimits LimitsOfTypedDate(std::string_view mdy);

// YYMMDD text as MM/DD/YY with no blank filling (50101 gives 10/1/50). Seven
// digits lose their first one, as for FormatYmdAsMdy.
std::string FormatYmdAsSlashMdy(std::string_view ymd);

// The YYMMDD text of a DateNumber, for the two Format functions: its decimal
// text, less the leading 1 of a seven-digit number (a date from 2000 on).
// 901221 -> "901221", 1260315 -> "260315", 1000101 -> "000101", 0 -> "0".
std::string DateNumberToYmd(std::int32_t date);

// A record's YYMMDD date text as a DateNumber: the number read from it, plus
// 1000000 when its first two characters are digits below 80. A text of seven
// digits is already a DateNumber and is read as it is.
std::int32_t YmdToDateNumber(std::string_view ymd);

// Julian Day Number of a DateNumber (900101 -> 2447893). Not validated: day 0
// is the last day of the month before.
std::int32_t DayNumber(std::int32_t date);

// yy * 52 + week of the year, yy = date / 10000 (years since 1900); weeks
// start on 1 January, so week 53 (the last one or two days of a year) shares
// its key with week 1 of the next year.
std::int32_t WeekKey(std::int32_t date);
// yy * 12 + month.
std::int32_t MonthKey(std::int32_t date);
// yy * 4 + quarter (1 for January-March ... 4 for October-December).
std::int32_t QuarterKey(std::int32_t date);

// HHMM or HHMMSS text to seconds. A 4-character text has no seconds; any
// other length takes the seconds from its last two characters.
std::int32_t TimeToSeconds(std::string_view text);

// Seconds as HHHH:MM, keeping the last four digits of the hours; leftover
// seconds are dropped.
std::string FormatHoursMinutes(std::int32_t seconds);
// The same for 64-bit totals (a PC that runs all day passes 32 bits of
// seconds x 100 within months); equal wherever the value fits 32 bits.
std::string FormatHoursMinutes64(std::int64_t seconds);

}  // namespace tmx
