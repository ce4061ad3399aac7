/*
 * Turns the free text of configuration slots into the settings of a report. TakeReportSettings
 * handles each slot independently, and the helpers here answer blank text with a default (a blank
 * letter, zero digits, the number 0) instead of an error.
 */
#include "app/report_settings.h"

#include "app/config_slots.h"

#include "logdata/date_time.h"

namespace tmx {
namespace {

char FirstLetter(const std::string& slot) { return slot.empty() ? ' ' : slot[0]; }

std::string Trimmed(const std::string& s) {
  std::size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  std::size_t last = s.find_last_not_of(' ');
  return s.substr(first, last - first + 1);
}

}  // namespace

// Gives the four digits after the decimal point, dropping the whole part: ".085" becomes
// ".0850000" and then "0850". Text without a point is used from its start, so "12" gives "1200".
std::string PriceDigits(const std::string& slot) {
  std::string text = Trimmed(slot) + "0000";
  std::size_t point = text.find('.');
  if (point != std::string::npos) text.erase(0, point + 1);
  return text.substr(0, 4);
}

std::int64_t NumberOf(const std::string& text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return 0;
  std::int64_t n = 0;
  for (int taken = 0; i < text.size() && text[i] >= '0' && text[i] <= '9';
       ++i) {
    // Digits after the eighteenth are passed over without being added, because 18 digits always
    // fit in 64 bits and more could overflow.
    if (taken++ < 18) n = n * 10 + (text[i] - '0');
  }
  return n;
}

ReportSettings TakeReportSettings(const CfgSlots& cfg) {
  ReportSettings r;
  r.logName = cfg[kLogNameSlot];
  r.startDay = ParseMdyToYmd(cfg[kStartDateSlot]);
  r.endDay = ParseMdyToYmd(cfg[kEndDateSlot]);
  r.startText = std::to_string(r.startDay);
  r.endText = std::to_string(r.endDay);
  r.pcWattsText = cfg[kPcWattsSlot];
  r.monitorWattsText = cfg[kMonitorWattsSlot];
  r.priceDigits = PriceDigits(cfg[kPriceSlot]);
  r.exportName = cfg[kExportNameSlot];
  r.delimiterLetter = FirstLetter(cfg[kDelimiterSlot]);
  r.layoutLetter = FirstLetter(cfg[kLayoutSlot]);
  r.timeFormatLetter = FirstLetter(cfg[kTimeFormatSlot]);
  // A summary never chosen has no periods per year; it runs as the total.
  char summary = FirstLetter(cfg[kSummarySlot]);
  r.summaryLetter =
      (summary == 'W' || summary == 'M' || summary == 'Q') ? summary : 'T';
  r.usageListLetter = FirstLetter(cfg[kUsageListSlot]);
  return r;
}

}  // namespace tmx
