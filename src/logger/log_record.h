// The two kinds of line tmxlog writes, in the form tmxreport reads:
//   run record: YYMMDD HHMM HHMMSS, two blanks, the command line, CR LF
//   switch-on:  YYMMDD HHMM, CR LF
// (no blanks between the digit fields). Times are local; the year has two
// digits, 80-99 for 1980-1999 and 00-79 for 2000-2079, so a time outside
// those years cannot be written.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "logger/command_text.h"

namespace tmx::logger {

// Longest elapsed time a record can hold: 99:59:59.
constexpr std::int64_t kMaxElapsedSeconds = 99 * 3600 + 59 * 60 + 59;

// The ten digits YYMMDDHHMM of a local time, or nothing outside 1980-2079.
std::optional<std::string> StampText(std::time_t t);

// A stamp as a number that orders like time across 1999/2000:
// DateNumber * 10000 + HHMM (see logdata/date_time.h). -1 outside 1980-2079.
std::int64_t StampKey(std::time_t t);

// The stamp of a log line (physical line, leading blanks skipped) as
// StampKey gives it, or -1 when the line does not start with a valid one.
std::int64_t LineStampKey(std::string_view line);
// True for a line that is a switch-on record: a valid stamp and nothing else
// but trailing blanks.
bool IsSwitchOnLine(std::string_view line);

// HHMMSS of a duration; negative gives 000000, more than 99:59:59 gives
// 995959.
std::string ElapsedText(std::int64_t seconds);

// The whole run record with its CR LF (the command through CommandText),
// or nothing when the start is outside 1980-2079 or the command text is
// empty.
std::optional<std::string> RunRecordLine(
    std::time_t start, std::int64_t elapsedSeconds,
    std::string_view utf8Command, const Redactor& masking = DefaultRedactor());
// The same of a command text CommandText has made already: it is put in as
// it is, not masked again (a writer that needs the text itself first masks
// each command once).
std::optional<std::string> RunRecordOfText(std::time_t start,
                                           std::int64_t elapsedSeconds,
                                           std::string_view commandText);
// The switch-on record with its CR LF, or nothing outside 1980-2079.
std::optional<std::string> SwitchOnLine(std::time_t at);

}  // namespace tmx::logger
