// The values one usage report run takes from settings slots 1 to 12.
#pragma once

#include <cstdint>
#include <string>

#include "config/config_store.h"
#include "logdata/date_time.h"
#include "logdata/user_paths.h"

namespace tmx {

struct ReportSettings {
  std::string logName;  // slot 1
  // Slot 2 as the YYMMDD text the screens show ("910301"; "91123 " for
  // "12-3 -91", a day left incomplete).
  std::string startText;
  std::string endText;        // slot 3
  std::int32_t startDay = 0;  // first record date slot 2 admits (DateNumber)
  std::int32_t endDay = 0;    // last record date slot 3 admits
  // One line for the screen when a date left incomplete (a blank in its
  // month or day, or an ending date without its year) leaves no day in the
  // range; empty otherwise.
  std::string dateProblem;
  std::string pcWattsText;       // slot 4
  std::string monitorWattsText;  // slot 5
  std::string priceDigits;       // four digits, ten-thousandths of a dollar
  std::string exportName;        // slot 7
  char delimiterLetter = ' ';    // slot 8: 'C' commas, else fixed columns
  char layoutLetter = ' ';       // slot 9: 'D' dates/categories, else the other
  char timeFormatLetter = ' ';   // slot 10: 'S', 'M' or 'H'
  char summaryLetter = 'T';      // slot 11: 'W', 'M', 'Q'; anything else 'T'
  char usageListLetter = ' ';    // slot 12: 'Y' makes the daily usage list
};

ReportSettings TakeReportSettings(const CfgSlots& cfg);

// The file a run reads as its log: slot 1 with a leading "~/" meaning the
// home directory; a blank slot means the log tmxlog keeps by default, so a
// new user's first report reads what the logger wrote.
std::string LogFileName(const std::string& slot);

// The price slot as four digits: trimmed, "0000" appended, cut after the
// first "." if there is one, first four characters (0.085 -> "0850").
std::string PriceDigits(const std::string& slot);

// The leading decimal digits after leading blanks, 0 when there are none.
// Digits past the eighteenth are ignored, so the value always fits.
std::int64_t NumberOf(const std::string& text);

}  // namespace tmx
