/*
 * Turns times, durations and command texts into log lines, and reads the stamp of a line back as a
 * sortable number. Writing goes through StampText and reading through LineStampKey; StampKey
 * chains the two, so a time and the line written for it compare equal. A time that cannot be
 * written comes back as nullopt or -1, and callers must check for it.
 */
#include "logger/log_record.h"


#include "logdata/date_time.h"

namespace tmx::logger {

namespace {

bool LocalYear(std::time_t t, std::tm& tm) {
  if (localtime_r(&t, &tm) == nullptr) return false;
  const int year = tm.tm_year + 1900;
  // A hundred years exactly, so two digits name one year.
  return year >= 1980 && year <= 2079;
}

// True for an empty view, so the caller checks the length first.
bool IsDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Two decimal digits of 0-99 (an import makes millions of records, and
// snprintf was most of the time it took).
void PutTwo(std::string& to, int n) {
  to += static_cast<char>('0' + n / 10);
  to += static_cast<char>('0' + n % 10);
}

int Two(std::string_view s, std::size_t at) {
  return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

std::string_view SkipLeadingBlanks(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  return line.substr(i);
}

}  // namespace

std::optional<std::string> StampText(std::time_t t) {
  std::tm tm{};
  if (!LocalYear(t, tm)) return std::nullopt;
  std::string text;
  text.reserve(10);
  // tm_year counts from 1900 and tm_mon from 0: March 2024 is 124 and 2, written 2403.
  for (const int field : {tm.tm_year % 100, tm.tm_mon + 1, tm.tm_mday,
                          tm.tm_hour, tm.tm_min})
    PutTwo(text, field);
  return text;
}

std::int64_t StampKey(std::time_t t) {
  const auto text = StampText(t);
  return text ? LineStampKey(*text) : -1;
}

std::int64_t LineStampKey(std::string_view line) {
  line = SkipLeadingBlanks(line);
  // The length and digit tests come first because Two indexes and subtracts without checks.
  if (line.size() < 10 || !IsDigits(line.substr(0, 10))) return -1;
  const int month = Two(line, 2), day = Two(line, 4);
  const int hour = Two(line, 6), minute = Two(line, 8);
  // Days are not matched to the month, so 0231 passes.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
      minute > 59)
    return -1;
  // HHMM is at most 2359, so the factor 10000 keeps the date dominant; 14:07 adds 1407.
  return std::int64_t{YmdToDateNumber(line.substr(0, 6))} * 10000 + hour * 100 +
         minute;
}

bool IsSwitchOnLine(std::string_view line) {
  line = SkipLeadingBlanks(line);
  std::size_t n = line.size();
  while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\r' ||
                   line[n - 1] == '\n' || line[n - 1] == '\0'))
    --n;
  // A run record has its elapsed digits right after the stamp, so its length exceeds 10.
  return n == 10 && LineStampKey(line) >= 0;
}

std::string ElapsedText(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  if (seconds > kMaxElapsedSeconds) seconds = kMaxElapsedSeconds;
  std::string text;
  text.reserve(6);
  // 3725 seconds give 1, 2 and 5, so 010205; the cap above keeps the hours within PutTwo's two
  // digits.
  for (const std::int64_t field : {seconds / 3600, seconds / 60 % 60, seconds % 60})
    PutTwo(text, static_cast<int>(field));
  return text;
}

std::optional<std::string> RunRecordLine(std::time_t start,
                                         std::int64_t elapsedSeconds,
                                         std::string_view utf8Command,
                                         const Redactor& masking) {
  return RunRecordOfText(start, elapsedSeconds,
                         CommandText(utf8Command, masking));
}

std::optional<std::string> RunRecordOfText(std::time_t start,
                                           std::int64_t elapsedSeconds,
                                           std::string_view commandText) {
  // An empty command gives the same nullopt as a bad start; a caller that must tell them apart
  // tests the text first.
  if (commandText.empty()) return std::nullopt;
  const auto stamp = StampText(start);
  if (!stamp) return std::nullopt;
  // A start of 2024-03-05 14:07 with 65 seconds gives 2403051407000105 and two blanks.
  std::string line = *stamp + ElapsedText(elapsedSeconds) + "  ";
  line.append(commandText);
  line += "\r\n";
  return line;
}

std::optional<std::string> SwitchOnLine(std::time_t at) {
  const auto stamp = StampText(at);
  if (!stamp) return std::nullopt;
  return *stamp + "\r\n";
}

}  // namespace tmx::logger
