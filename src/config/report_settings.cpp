#include "config/report_settings.h"

#include "config/config_slots.h"

#include "logdata/date_time.h"
#include "logdata/log_reader.h"

namespace tmx {
namespace {

char FirstLetter(const std::string& slot) {
  return slot.empty() ? ' ' : slot[0];
}

std::string Trimmed(const std::string& s) {
  std::size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  std::size_t last = s.find_last_not_of(' ');
  return s.substr(first, last - first + 1);
}

// The YYMMDD text of a typed MM-DD-YY date, blanks kept.
std::string TypedYmd(const std::string& mdy) {
  std::string t = mdy;
  t.resize(8, ' ');
  return t.substr(6, 2) + t.substr(0, 2) + t.substr(3, 2);
}

// A range left empty by an incomplete date: a blank in the month or day, or
// an ending date without its year (which admits nothing), as a new
// configuration has it. Said in one line rather than reporting nothing.
std::string DateProblem(const CfgSlots& cfg, const TypedDateLimits& start,
                        const TypedDateLimits& end, const DateRange& range) {
  const std::string endText = Trimmed(cfg[kEndDateSlot]);
  if (end.to < kFirstDateWithYear) {
    if (endText.find_first_of("0123456789") == std::string::npos) {
      return "NO ENDING DATE IS SET, SO THE RANGE HOLDS NO DAY (SEE SETTINGS).";
    }
    return "ENDING DATE " + endText +
           " HAS NO YEAR, SO THE RANGE HOLDS NO DAY.";
  }
  if (range.first <= range.last) return "";
  if (end.incomplete)
    return "ENDING DATE " + endText +
           " IS INCOMPLETE, SO THE RANGE HOLDS NO DAY.";
  if (start.incomplete) {
    return "STARTING DATE " + Trimmed(cfg[kStartDateSlot]) +
           " IS INCOMPLETE, SO THE RANGE HOLDS NO DAY.";
  }
  return "";  // both dates whole: the range is as typed
}

}  // namespace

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
    if (taken++ < 18) n = n * 10 + (text[i] - '0');
  }
  return n;
}

std::string LogFileName(const std::string& slot) {
  if (slot.find_first_not_of(' ') == std::string::npos) return DefaultLogPath();
  return ExpandHome(slot);
}

ReportSettings TakeReportSettings(const CfgSlots& cfg) {
  ReportSettings r;
  r.logName = LogFileName(cfg[kLogNameSlot]);
  const TypedDateLimits start = LimitsOfTypedDate(cfg[kStartDateSlot]);
  const TypedDateLimits end = LimitsOfTypedDate(cfg[kEndDateSlot]);
  r.startDay = start.from;
  r.endDay = end.to;
  r.startText = start.incomplete ? TypedYmd(cfg[kStartDateSlot])
                                 : std::to_string(r.startDay);
  r.endText =
      end.incomplete ? TypedYmd(cfg[kEndDateSlot]) : std::to_string(r.endDay);
  r.dateProblem =
      DateProblem(cfg, start, end, MakeDateRange(r.startDay, r.endDay));
  r.pcWattsText = cfg[kPcWattsSlot];
  r.monitorWattsText = cfg[kMonitorWattsSlot];
  r.priceDigits = PriceDigits(cfg[kPriceSlot]);
  r.exportName = ExpandHome(cfg[kExportNameSlot]);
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
