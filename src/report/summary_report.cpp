/*
 * Works out the electricity estimate from a run's totals and lays out the header, summary block
 * and category table as text lines. The line producers know nothing of the destination: each hands
 * its lines to a send callable, and the Print overloads supply one that calls SendLine with a
 * Screen or PrintLine without. Nothing is kept between calls, so the totals must be complete
 * before the summary or the table is printed.
 */
#include "report/summary_report.h"

#include <cstdint>

#include "config/config_slots.h"
#include "logdata/date_time.h"

namespace tmx {
namespace {

// Products of absurd settings wrap instead of being undefined; every real
// figure stays far below the 64-bit limit.
std::int64_t Times(std::int64_t a, std::int64_t b) {
  // Unsigned multiplication wraps modulo 2^64 and gives the same low bits as a signed one, so
  // ordinary products, negative ones too, come out unchanged.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) *
                                   static_cast<std::uint64_t>(b));
}

struct Estimate {
  std::int64_t watts = 0;
  std::int64_t energy = 0;   // watt-hours
  std::int64_t cost = 0;     // cents
  std::int64_t average = 0;  // cents per day in use
};

// Each division drops its fraction before the next step uses the result. Ten hours at 200 watts:
// 36000 * 200 / 3600 = 2000 watt-hours; price digits 0850, printed as $0.0850, then give 2000 *
// 850 / 100000 = 17 cents. The divisor 100000 counts on four price digits.
Estimate MakeEstimate(const ReportSettings& settings, const RunTotals& totals) {
  Estimate e;
  e.watts =
      NumberOf(settings.pcWattsText) + NumberOf(settings.monitorWattsText);
  e.energy = Times(totals.totalSeconds, e.watts) / 3600;
  e.cost = Times(e.energy, NumberOf(settings.priceDigits)) / 100000;
  // Without a day in use there is nothing to divide by, so the average stays 0.
  e.average = totals.daysInUse > 0 ? e.cost / totals.daysInUse : 0;
  return e;
}

}  // namespace

std::string PercentText(std::int64_t seconds, std::int64_t total) {
  if (total <= 0) return "0";
  // Multiplying before dividing keeps the result from becoming 0: 50 of 200 seconds gives 25,
  // padded to " 25". Fractions of a percent are dropped, so the printed column may add up to less
  // than 100.
  std::string text = "   " + std::to_string(Times(seconds, 100) / total);
  return text.substr(text.size() - 3);
}

std::string FormatCents(std::int64_t cents) {
  std::string digits = std::to_string(cents);
  std::string sign;
  if (cents < 0) {
    sign = "-";
    // The sign is cut from the text because negating the smallest 64-bit number would overflow.
    digits.erase(0, 1);
  }
  if (digits.size() > 2) {
    return sign + digits.substr(0, digits.size() - 2) + "." +
           digits.substr(digits.size() - 2);
  }
  // One or two digits are left here: 7 gets one zero and becomes 0.07, 12 gets none.
  return sign + "0." + std::string(2 - digits.size(), '0') + digits;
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

namespace {

// Each printed part line by line to `send`, one producer for the screen
// and for a printer without a screen alike.
template <class Send>
void HeaderLines(const std::string& margin, Send send) {
  send(margin + "TMX:Report v1.3");
  send(margin + "Time per program category and electricity use,");
  send(margin + "estimated from the PC activity log.");
  send("");
}

// Labels are right-aligned: LOG FILE NAME has 13 characters and gets 16 blanks. A label must not
// exceed 29 characters, or the unsigned subtraction wraps.
template <class Send>
void SummaryText(const ReportSettings& settings, const RunTotals& totals,
                 const std::string& margin, Send send) {
  for (const SummaryLine& line : SummaryLines(settings, totals)) {
    if (line.label.empty()) {
      send("");
      continue;
    }
    // Every colon is the 30th character after the margin.
    send(margin + std::string(29 - line.label.size(), ' ') + line.label + ": " +
         line.value);
  }
}

// The table without its closing form feed.
template <class Send>
void CategoryTableLines(const RunTotals& totals, const CfgSlots& cfg,
                        const std::string& margin, Send send) {
  send("");
  send("");
  send(margin + " CATEGORY                ELAPSED  PERCENT ");
  for (int c = 0; c <= kCategories; ++c) {
    std::string name = c == 0 ? "* NO CATEGORY *" : cfg[CategoryNameSlot(c)];
    // Appending 25 dots and then cutting to 25 pads short names and trims long ones in one step:
    // GAMES gets 20 dots.
    std::string field = (name + std::string(25, '.')).substr(0, 25);
    send(margin + field + FormatHoursMinutes64(totals.categorySeconds[c]) +
         "  " + PercentText(totals.categorySeconds[c], totals.totalSeconds) +
         "%");
  }
}

}  // namespace

void PrintHeader(Screen& s, ReportOutput& out, const std::string& margin) {
  HeaderLines(margin, [&](const std::string& l) { SendLine(s, out, l); });
}

void PrintHeader(ReportOutput& out, const std::string& margin) {
  HeaderLines(margin, [&](const std::string& l) { PrintLine(out, l); });
}

void PrintSummary(Screen& s, ReportOutput& out, const ReportSettings& settings,
                  const RunTotals& totals, const std::string& margin) {
  ClearScreen(s);
  SummaryText(settings, totals, margin,
              [&](const std::string& l) { SendLine(s, out, l); });
}

void PrintSummary(ReportOutput& out, const ReportSettings& settings,
                  const RunTotals& totals, const std::string& margin) {
  SummaryText(settings, totals, margin,
              [&](const std::string& l) { PrintLine(out, l); });
}

void PrintCategoryTable(Screen& s, ReportOutput& out, const RunTotals& totals,
                        const CfgSlots& cfg, const std::string& margin) {
  CategoryTableLines(totals, cfg, margin,
                     [&](const std::string& l) { SendLine(s, out, l); });
  // The form feed stays out of the shared producer because each overload needs its own call for
  // it.
  SendFormFeed(s, out);
}

void PrintCategoryTable(ReportOutput& out, const RunTotals& totals,
                        const CfgSlots& cfg, const std::string& margin) {
  CategoryTableLines(totals, cfg, margin,
                     [&](const std::string& l) { PrintLine(out, l); });
  PrintFormFeed(out);
}

}  // namespace tmx
