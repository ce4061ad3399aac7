#include "report/summary_report.h"

#include <cstdint>

#include "config/config_slots.h"
#include "logdata/date_time.h"

namespace tmx {
namespace {

// Products of absurd settings wrap instead of being undefined; every real
// figure stays far below the 64-bit limit.
std::int64_t Times(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) *
                                   static_cast<std::uint64_t>(b));
}

struct Estimate {
  std::int64_t watts = 0;
  std::int64_t energy = 0;   // watt-hours
  std::int64_t cost = 0;     // cents
  std::int64_t average = 0;  // cents per day in use
};

Estimate MakeEstimate(const ReportSettings& settings, const RunTotals& totals) {
  Estimate e;
  e.watts =
      NumberOf(settings.pcWattsText) + NumberOf(settings.monitorWattsText);
  e.energy = Times(totals.totalSeconds, e.watts) / 3600;
  e.cost = Times(e.energy, NumberOf(settings.priceDigits)) / 100000;
  e.average = totals.daysInUse > 0 ? e.cost / totals.daysInUse : 0;
  return e;
}

}  // namespace

std::string PercentText(std::int64_t seconds, std::int64_t total) {
  if (total <= 0) return "0";
  std::string text = "   " + std::to_string(Times(seconds, 100) / total);
  return text.substr(text.size() - 3);
}

std::string FormatCents(std::int64_t cents) {
  std::string digits = std::to_string(cents);
  std::string sign;
  if (cents < 0) {
    sign = "-";
    digits.erase(0, 1);
  }
  if (digits.size() > 2) {
    return sign + digits.substr(0, digits.size() - 2) + "." +
           digits.substr(digits.size() - 2);
  }
  return sign + "0." + std::string(2 - digits.size(), '0') + digits;
}

void PrintHeader(Screen& s, ReportOutput& out, const std::string& margin) {
  SendLine(s, out, margin + "TMX:Report v1.3");
  SendLine(s, out, margin + "Time per program category and electricity use,");
  SendLine(s, out, margin + "estimated from the PC activity log.");
  SendLine(s, out, "");
}

std::vector<SummaryLine> SummaryLines(const ReportSettings& settings,
                                      const RunTotals& totals) {
  Estimate e = MakeEstimate(settings, totals);
  return {
      {"", ""},
      {"", ""},
      {"LOG FILE NAME", settings.logName},
      {"", ""},
      {"BEGINNING DATE", FormatYmdAsMdy(settings.startText)},
      {"ENDING DATE", FormatYmdAsMdy(settings.endText)},
      {"TOTAL DAYS IN USE", std::to_string(totals.daysInUse) + " "},
      {"TOTAL HOURS IN USE", FormatHoursMinutes64(totals.totalSeconds)},
      {"", ""},
      {"ESTIMATED COMPUTER WATTAGE", std::to_string(e.watts)},
      {"EST. TOTAL POWER CONSUMPTION", std::to_string(e.energy) + " watts"},
      {"PRICE PER KILOWATT HOUR", "$0." + settings.priceDigits},
      {"EST. TOTAL ELECTRICITY COST", "$" + FormatCents(e.cost)},
      {"AVERAGE DAILY ELECTRIC COST", "$" + FormatCents(e.average)},
      {"", ""},
  };
}

void PrintSummary(Screen& s, ReportOutput& out, const ReportSettings& settings,
                  const RunTotals& totals, const std::string& margin) {
  ClearScreen(s);
  for (const SummaryLine& line : SummaryLines(settings, totals)) {
    if (line.label.empty()) {
      SendLine(s, out, "");
      continue;
    }
    // Every colon is the 30th character after the margin.
    SendLine(s, out,
             margin + std::string(29 - line.label.size(), ' ') + line.label +
                 ": " + line.value);
  }
}

void PrintCategoryTable(Screen& s, ReportOutput& out, const RunTotals& totals,
                        const CfgSlots& cfg, const std::string& margin) {
  SendLine(s, out, "");
  SendLine(s, out, "");
  SendLine(s, out, margin + " CATEGORY                ELAPSED  PERCENT ");
  for (int c = 0; c <= kCategories; ++c) {
    std::string name = c == 0 ? "* NO CATEGORY *" : cfg[CategoryNameSlot(c)];
    std::string field = (name + std::string(25, '.')).substr(0, 25);
    SendLine(s, out,
             margin + field + FormatHoursMinutes64(totals.categorySeconds[c]) +
                 "  " +
                 PercentText(totals.categorySeconds[c], totals.totalSeconds) +
                 "%");
  }
  SendFormFeed(s, out);
}

}  // namespace tmx
