// The printed part of the usage report: the header, the summary block with
// the electricity estimate, and the table of time per category.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/report_settings.h"
#include "output/report_output.h"
#include "engine/count.h"
#include "ui/screen.h"

namespace tmx {

// A part of the total time as a percentage: the whole percent right-aligned
// in three characters, or "0" when the total is 0 ("%" not included).
std::string PercentText(std::int64_t seconds, std::int64_t total);

// Cents with two decimals: 5 -> "0.05", 1234 -> "12.34", -5 -> "-0.05".
std::string FormatCents(std::int64_t cents);

// The program's name and notice, then an empty line (printers only).
void PrintHeader(Screen& s, ReportOutput& out, const std::string& margin);
// Each Print... without a Screen: the same bytes on a printer channel, for
// the report run without a screen.
void PrintHeader(ReportOutput& out, const std::string& margin);

// The 15 lines of the summary block: a label (empty for an empty line) and
// its value, as printed.
struct SummaryLine {
  std::string label;
  std::string value;
};
std::vector<SummaryLine> SummaryLines(const ReportSettings& settings,
                                      const RunTotals& totals);

// Clears the screen, then the 15 lines of the summary block.
void PrintSummary(Screen& s, ReportOutput& out, const ReportSettings& settings,
                  const RunTotals& totals, const std::string& margin);
void PrintSummary(ReportOutput& out, const ReportSettings& settings,
                  const RunTotals& totals, const std::string& margin);

// Two empty lines, the heading, one line per category 0..20, a form feed.
void PrintCategoryTable(Screen& s, ReportOutput& out, const RunTotals& totals,
                        const CfgSlots& cfg, const std::string& margin);
void PrintCategoryTable(ReportOutput& out, const RunTotals& totals,
                        const CfgSlots& cfg, const std::string& margin);

}  // namespace tmx
