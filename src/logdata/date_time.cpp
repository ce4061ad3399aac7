#include "logdata/date_time.h"

#include <algorithm>

#include "logdata/characters.h"

namespace tmx {
namespace {

constexpr std::int32_t kCentury = 1000000;  // DateNumber distance of 100 years


// Characters from 1-based position p, at most k of them (fewer when short).
std::string_view Chars(std::string_view t, std::size_t p, std::size_t k) {
  if (p > t.size()) return {};
  return t.substr(p - 1, k);
}

// Characters p..p+k-1 of t, blank-filled when t is shorter.
std::string Padded(std::string_view t, std::size_t p, std::size_t k) {
  std::string s(Chars(t, p, k));
  s.resize(k, ' ');
  return s;
}

// Leading blanks, an optional minus, then decimal digits; 0 without digits.
// Accumulates modulo 2^32 so that a long digit run cannot overflow.
std::int32_t ReadNumber(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  bool negative = i < t.size() && t[i] == '-';
  if (negative) ++i;
  std::uint32_t n = 0;
  for (; i < t.size() && IsDigit(t[i]); ++i) n = n * 10 + (t[i] - '0');
  if (negative) n = 0u - n;
  return static_cast<std::int32_t>(n);
}

// The six-character YYMMDD form of a text that may be a 2000s DateNumber.
std::string_view SixDigitForm(std::string_view t) {
  if (t.size() != 7) return t;
  for (char c : t) {
    if (!IsDigit(c)) return t;
  }
  return t.substr(1);
}

bool YearOfNextCentury(std::string_view yy) {
  return yy.size() == 2 && IsDigit(yy[0]) && IsDigit(yy[1]) && yy[0] < '8';
}

// Keeps the low 32 bits, as the original 32-bit arithmetic would.
std::int32_t Low32(std::int64_t v) { return static_cast<std::int32_t>(v); }

bool IsLeapYear(std::int32_t yearsSince1900) {
  const std::int32_t y = 1900 + yearsSince1900;
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

std::int32_t DaysInMonth(std::int32_t yy, std::int32_t month) {
  static constexpr std::int32_t kDays[] = {31, 28, 31, 30, 31, 30,
                                           31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(yy) ? 29 : kDays[month - 1];
}

std::int32_t MakeDate(std::int32_t yy, std::int32_t month, std::int32_t day) {
  return yy * 10000 + month * 100 + day;
}

// The first real date at or after a DateNumber whose month or day may be 0.
std::int32_t FirstRealDateFrom(std::int32_t n) {
  std::int32_t yy = n / 10000, month = n / 100 % 100, day = n % 100;
  if (month == 0) return MakeDate(yy, 1, 1);
  if (month > 12) return MakeDate(yy + 1, 1, 1);
  if (day == 0) return MakeDate(yy, month, 1);
  if (day > DaysInMonth(yy, month)) {
    return month == 12 ? MakeDate(yy + 1, 1, 1) : MakeDate(yy, month + 1, 1);
  }
  return n;
}

// The last real date at or before a DateNumber whose month or day may be 0
// or too large.
std::int32_t LastRealDateUpTo(std::int32_t n) {
  std::int32_t yy = n / 10000, month = n / 100 % 100, day = n % 100;
  if (month == 0) return MakeDate(yy - 1, 12, 31);
  if (month > 12) return MakeDate(yy, 12, 31);
  if (day == 0) {
    return month == 1 ? MakeDate(yy - 1, 12, 31)
                      : MakeDate(yy, month - 1, DaysInMonth(yy, month - 1));
  }
  return MakeDate(yy, month, std::min(day, DaysInMonth(yy, month)));
}

}  // namespace

TypedDateLimits LimitsOfTypedDate(std::string_view mdy) {
  TypedDateLimits limits;
  std::string_view yy = Chars(mdy, 7, 2);
  std::string monthDay = Padded(mdy, 1, 2) + Padded(mdy, 4, 2);
  std::size_t cut = 0;
  while (cut < monthDay.size() && IsDigit(monthDay[cut])) ++cut;
  if (yy.size() != 2 || !IsDigit(yy[0]) || !IsDigit(yy[1]) ||
      cut == monthDay.size()) {
    limits.from = limits.to = ParseMdyToYmd(mdy);
    return limits;
  }
  // The typed text's digits before the cut, followed by zeros: every record
  // date from there on compares above the typed text, every one before it
  // below. (The field takes digits, blanks and points only, all of which
  // stand below the digits.)
  std::int32_t bound = ReadNumber(std::string(yy) + monthDay.substr(0, cut));
  for (std::size_t i = cut; i < monthDay.size(); ++i) bound *= 10;
  if (YearOfNextCentury(yy)) bound += kCentury;
  limits.from = FirstRealDateFrom(bound);
  limits.to = LastRealDateUpTo(bound - 1);
  limits.incomplete = true;
  return limits;
}

std::string InsertDateDashes(std::string_view digits) {
  return Padded(digits, 1, 2) + "-" + Padded(digits, 3, 2) + "-" +
         Padded(digits, 5, 2);
}

std::string FormatYmdAsMdy(std::string_view ymd) {
  std::string_view t = SixDigitForm(ymd);
  return Padded(t, 3, 2) + "-" + Padded(t, 5, 2) + "-" + Padded(t, 1, 2);
}

std::int32_t ParseMdyToYmd(std::string_view mdy) {
  std::string_view yy = Chars(mdy, 7, 2);
  std::string monthDay =
      std::string(Chars(mdy, 1, 2)) + std::string(Chars(mdy, 4, 2));
  if (yy.size() != 2 || !IsDigit(yy[0]) || !IsDigit(yy[1])) {
    return ReadNumber(monthDay);
  }
  std::int32_t n = ReadNumber(std::string(yy) + monthDay);
  return YearOfNextCentury(yy) ? n + kCentury : n;
}

std::string FormatYmdAsSlashMdy(std::string_view ymd) {
  std::string_view t = SixDigitForm(ymd);
  return std::string(Chars(t, 3, 2)) + "/" + std::string(Chars(t, 5, 2)) + "/" +
         std::string(Chars(t, 1, 2));
}

std::string DateNumberToYmd(std::int32_t date) {
  std::string s = std::to_string(date);
  if (s.size() == 7 && s[0] == '1') s.erase(0, 1);
  return s;
}

std::int32_t YmdToDateNumber(std::string_view ymd) {
  if (SixDigitForm(ymd).size() != ymd.size()) return ReadNumber(ymd);
  std::int32_t n = ReadNumber(ymd);
  // A long digit run reads modulo 2^32 and may already be near the top.
  return YearOfNextCentury(Chars(ymd, 1, 2)) ? Low32(std::int64_t{n} + kCentury)
                                             : n;
}

std::int32_t DayNumber(std::int32_t date) {
  std::int64_t x = std::int64_t{date} + 19000000;
  std::int64_t year = x / 10000;
  std::int64_t month = (x / 100) % 100;
  std::int64_t day = x % 100;
  std::int64_t m = month > 2 ? month - 3 : month + 9;
  std::int64_t y = month > 2 ? year : year - 1;
  std::int64_t c = y / 100;
  std::int64_t a = y - 100 * c;
  return Low32((146097 * c) / 4 + (1461 * a) / 4 + (153 * m + 2) / 5 + day +
               1721119);
}

std::int32_t WeekKey(std::int32_t date) {
  std::int64_t yy = date / 10000;
  std::int32_t first = Low32(yy * 10000 + 101);
  std::int64_t week =
      (std::int64_t{DayNumber(date)} - DayNumber(first)) / 7 + 1;
  return Low32(yy * 52 + week);
}

std::int32_t MonthKey(std::int32_t date) {
  std::int64_t yy = date / 10000;
  std::int64_t month = (date / 100) % 100;
  return Low32(yy * 12 + month);
}

std::int32_t QuarterKey(std::int32_t date) {
  std::int64_t yy = date / 10000;
  std::int64_t month = (date / 100) % 100;
  std::int64_t quarter = ((100 * month - 100) / 12) / 25 + 1;
  return Low32(yy * 4 + quarter);
}

std::int32_t TimeToSeconds(std::string_view text) {
  // Every run record has six digits here; read them without the general
  // number reading, which gives the same result.
  if (text.size() == 6 && IsDigit(text[0]) && IsDigit(text[1]) &&
      IsDigit(text[2]) && IsDigit(text[3]) && IsDigit(text[4]) &&
      IsDigit(text[5])) {
    auto two = [&](std::size_t i) {
      return (text[i] - '0') * 10 + (text[i + 1] - '0');
    };
    return two(0) * 3600 + two(2) * 60 + two(4);
  }
  std::int64_t seconds = 0;
  if (text.size() != 4) {
    seconds = ReadNumber(text.size() > 2 ? text.substr(text.size() - 2) : text);
  }
  std::int64_t hours = ReadNumber(Chars(text, 1, 2));
  std::int64_t minutes = ReadNumber(Chars(text, 3, 2));
  return Low32(hours * 3600 + minutes * 60 + seconds);
}

std::string FormatHoursMinutes(std::int32_t seconds) {
  return FormatHoursMinutes64(seconds);
}

std::string FormatHoursMinutes64(std::int64_t seconds) {
  std::int64_t h = seconds / 3600;
  std::int64_t m = (seconds - 3600 * h) / 60;
  std::string hours = "0000" + std::to_string(h);
  std::string minutes = "00" + std::to_string(m);
  return hours.substr(hours.size() - 4) + ":" +
         minutes.substr(minutes.size() - 2);
}

}  // namespace tmx
