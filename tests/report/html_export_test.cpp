// The HTML report of real runs: over random configurations and logs, every
// number in its tables is the printout's, the export's or TMXUSE.DAT's; a
// range too long to draw week by week is folded into months or quarters
// that equal a monthly or quarterly export of the same log; and the file of
// twenty years of daily use stays small.
#include "report/html_export.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "logdata/date_time.h"
#include "report/report_run.h"
#include "support/test_support.h"

namespace tmx {
namespace {

using test::Digits;
using test::HeadlessApp;
using test::ReadFile;
using test::Rng;
using test::WriteFile;

using Rows = std::vector<std::vector<std::string>>;

// The cells (th and td) of every row of the table of class `cls`, heading
// row first.
Rows TableRows(const std::string& html, const std::string& cls) {
  Rows rows;
  const std::size_t start = html.find("<table class=\"" + cls + "\">");
  if (start == std::string::npos) return rows;
  const std::string table =
      html.substr(start, html.find("</table>", start) - start);
  static const std::regex kRow("<tr>(.*?)</tr>");
  static const std::regex kCell("<t[hd][^>]*>(.*?)</t[hd]>");
  for (std::sregex_iterator r(table.begin(), table.end(), kRow), end; r != end;
       ++r) {
    const std::string row = (*r)[1];
    std::vector<std::string> cells;
    for (std::sregex_iterator c(row.begin(), row.end(), kCell); c != end; ++c)
      cells.push_back((*c)[1]);
    rows.push_back(cells);
  }
  return rows;
}

std::vector<std::string> Split(const std::string& text, const std::string& by) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  for (std::size_t next; (next = text.find(by, at)) != std::string::npos;
       at = next + by.size())
    parts.push_back(text.substr(at, next - at));
  if (at < text.size()) parts.push_back(text.substr(at));
  return parts;
}

struct Scenario {
  std::string start = "01-01-91", end = "12-31-91";
  std::string summary = "Weekly", format = "Seconds";
  int categories = 6;
  std::string log;
};

struct Outputs {
  std::string printed, exported, usage, html;
};

Outputs RunReport(const Scenario& s) {
  HeadlessApp h;
  const std::string settings[] = {
      "T.LOG",  s.start,          s.end,    "150",     " 60", "0.085", "T.CSV",
      "Commas", "CATEGORY/DATES", s.format, s.summary, "Yes"};
  for (int k = 1; k <= 12; ++k) h.app.cfg[k] = settings[k - 1];
  for (int k = 1; k <= s.categories; ++k) {
    h.app.cfg[25 * k + 1] = "CAT" + std::to_string(k);
    h.app.cfg[25 * k + 2] = "P" + std::to_string(k) + " ";
  }
  h.app.htmlFile = "T.HTML";
  WriteFile("T.LOG", s.log);
  EXPECT_TRUE(test::RunWithKeys(h, "1", ReportRun));
  Outputs r;
  r.printed = ReadFile("LPT1");
  r.exported = ReadFile("T.CSV");
  r.usage = std::filesystem::exists("TMXUSE.DAT") ? ReadFile("TMXUSE.DAT") : "";
  r.html = ReadFile("T.HTML");
  return r;
}

// Records on random days of the years, in time order: a switch-on most
// days, then program runs of random categories (some of none).
std::string RandomLog(Rng& rng, int firstYear, int years, int dayEvery) {
  std::string log;
  for (int y = firstYear; y < firstYear + years; ++y) {
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= 28; d += 1 + rng.Below(dayEvery)) {
        const std::string date =
            Digits(y % 100, 2) + Digits(m, 2) + Digits(d, 2);
        if (rng.Below(5) != 0)
          log += date + Digits(6 + rng.Below(3), 2) + "00\r\n";
        for (int r = rng.Below(4); r > 0; --r) {
          log += date + Digits(9 + r, 2) + Digits(rng.Below(60), 2) +
                 Digits(rng.Below(3), 2) + Digits(rng.Below(60), 2) +
                 Digits(rng.Below(60), 2) + "  P" +
                 std::to_string(1 + rng.Below(8)) + " X\r\n";
        }
      }
    }
  }
  return log;
}

// The printout's "LABEL: value" lines and its category table.
std::map<std::string, std::string> PrintedSummary(const std::string& printed) {
  std::map<std::string, std::string> lines;
  for (const std::string& line : Split(printed, "\r\n")) {
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos || line.size() < 40) continue;
    const std::string label = line.substr(line.find_first_not_of(' '),
                                          colon - line.find_first_not_of(' '));
    std::string value = line.substr(colon + 2);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    lines[label] = value;
  }
  return lines;
}

// How many tables of each kind the comparisons met, so a test can tell that
// its cases reached them.
struct Met {
  int periods = 0, usage = 0;
};

void ExpectSameNumbers(const Outputs& r, const std::string& what,
                       Met* met = nullptr) {
  // The summary, line for line.
  const auto printed = PrintedSummary(r.printed);
  const Rows summary = TableRows(r.html, "summary");
  ASSERT_EQ(summary.size(), 10u) << what;
  for (const auto& row : summary) {
    ASSERT_EQ(row.size(), 2u) << what;
    EXPECT_EQ(printed.at(row[0]), row[1]) << what << ": " << row[0];
  }
  // The category table: the printout's name field, time and percent.
  for (const auto& row : TableRows(r.html, "categories")) {
    if (row[0] == "CATEGORY" || row[0] == "TOTAL") continue;
    const std::string field = (row[0] + std::string(25, '.')).substr(0, 25);
    std::string percent = "   " + row[2].substr(0, row[2].size() - 1);
    const std::string line = std::string(10, ' ') + field + row[1] + "  " +
                             percent.substr(percent.size() - 3) + "%\r\n";
    EXPECT_NE(r.printed.find(line), std::string::npos) << what << ": " << line;
  }
  // The periods: every cell the export's, by label and category.
  const Rows csv = [&] {
    Rows rows;
    for (const std::string& line : Split(r.exported, "\r\n"))
      rows.push_back(Split(line, ","));
    return rows;
  }();
  std::map<std::string, std::vector<std::string>> byLabel;
  for (std::size_t i = 1; i < csv.size(); ++i) byLabel[csv[i][0]] = csv[i];
  const Rows periods = TableRows(r.html, "periods");
  // Folded periods are those of another export (the test below).
  const bool folded = r.html.find("too many to draw:") != std::string::npos;
  if (!periods.empty() && !folded) {
    if (met) ++met->periods;
    const std::string heading = periods[0][0];
    std::vector<int> columns;  // export column of each html column
    static const std::regex kCategory("data-category=\"([0-9]+)\"");
    const std::size_t t = r.html.find("<table class=\"periods\">");
    const std::string head = r.html.substr(t, r.html.find("</tr>", t) - t);
    for (std::sregex_iterator i(head.begin(), head.end(), kCategory), end;
         i != end; ++i)
      columns.push_back(std::stoi((*i)[1]) + 1);
    for (std::size_t p = 1; p < periods.size(); ++p) {
      const auto& row = periods[p];
      ASSERT_TRUE(byLabel.count(row[0])) << what << ": " << row[0];
      const auto& want = byLabel[row[0]];
      for (std::size_t c = 0; c < columns.size(); ++c)
        EXPECT_EQ(row[c + 1], want[static_cast<std::size_t>(columns[c])])
            << what << ": " << row[0];
    }
  }
  // The switch-on periods: TMXUSE.DAT's lines.
  const Rows usage = TableRows(r.html, "usage");
  if (!usage.empty()) {
    if (met) ++met->usage;
    const auto lines = Split(r.usage, "\r\n");
    ASSERT_EQ(usage.size(), lines.size()) << what;
    for (std::size_t i = 1; i < usage.size(); ++i) {
      const auto& u = usage[i];
      EXPECT_EQ("  " + u[0] + "   " + u[1] + "   " + u[2] + "   " + u[3] +
                    "   " + u[4],
                lines[i])
          << what;
    }
  }
}

TEST(HtmlExport, ItsNumbersAreThePrintoutsTheExportsAndTheUsageFiles) {
  Rng rng{0xA5A5F00Dull};
  const char* summaries[] = {"Weekly", "Monthly", "Quarterly", "Total"};
  const char* formats[] = {"Seconds", "Minutes", "Hour:Minutes"};
  Met met;
  for (int trial = 0; trial < 24; ++trial) {
    test::TempDir dir;
    Scenario s;
    s.summary = summaries[rng.Below(4)];
    s.format = formats[rng.Below(3)];
    s.categories = 1 + rng.Below(20);
    s.start = "0" + std::to_string(1 + rng.Below(9)) + "-0" +
              std::to_string(1 + rng.Below(9)) + "-91";
    s.end = "1" + std::to_string(rng.Below(3)) + "-2" +
            std::to_string(rng.Below(9)) + "-9" +
            std::to_string(1 + rng.Below(3));
    s.log = RandomLog(rng, 1990, 5, 1 + rng.Below(10));
    const Outputs r = RunReport(s);
    const std::string what = "trial " + std::to_string(trial) + " " +
                             s.summary + " " + s.format + " " + s.start +
                             " to " + s.end;
    ExpectSameNumbers(r, what, &met);
    EXPECT_EQ(r.html.find("<table class=\"periods\">") == std::string::npos,
              s.summary == std::string("Total"))
        << what;
  }
  EXPECT_GE(met.periods, 8);
  EXPECT_GE(met.usage, 4);
}

// Ten years of weeks are drawn by month and forty by quarter; the folded
// table is the export of the same log by month or by quarter.
TEST(HtmlExport, LongRangesAreFoldedIntoMonthsOrQuartersExactly) {
  struct Case {
    std::string end, summary, foldedAs, caption;
  } cases[] = {
      {"12-31-99", "Weekly", "Monthly", "Monthly (Time:SECONDS)"},
      {"12-31-14", "Weekly", "Quarterly", "Quarterly (Time:SECONDS)"},
      {"12-31-14", "Monthly", "Quarterly", "Quarterly (Time:SECONDS)"},
      {"06-30-90", "Weekly", "Weekly", "Weekly (Time:SECONDS)"},
  };
  Rng rng{99};
  const std::string log = RandomLog(rng, 1990, 25, 20);
  for (const Case& c : cases) {
    test::TempDir dir;
    Scenario s;
    s.start = "01-01-90";
    s.end = c.end;
    s.summary = c.summary;
    s.log = log;
    const Outputs folded = RunReport(s);
    s.summary = c.foldedAs;
    const Outputs exact = RunReport(s);
    Outputs mixed = exact;
    mixed.html = folded.html;
    // The folded file, read as if it were of the exact run.
    const std::size_t at = mixed.html.find("too many to draw:");
    if (at != std::string::npos) mixed.html.replace(at, 17, "");
    ExpectSameNumbers(mixed, c.summary + " to " + c.end);
    const Rows periods = TableRows(folded.html, "periods");
    EXPECT_LE(periods.size(), static_cast<std::size_t>(kMostBars) + 1);
    EXPECT_GT(periods.size(), 20u);
    EXPECT_NE(folded.html.find("<caption>" + c.caption + "</caption>"),
              std::string::npos)
        << c.summary << " to " << c.end;
    const bool note =
        folded.html.find("too many to draw:") != std::string::npos;
    EXPECT_EQ(note, c.summary != c.foldedAs);
  }
}

TEST(HtmlExport, TwentyYearsOfDailyUseMakeASmallFile) {
  test::TempDir dir;
  // Most days of 2000-2019 (28 a month), most with a switch-on.
  Scenario s;
  s.start = "01-01-00";
  s.end = "12-31-19";
  s.categories = 20;
  Rng rng{3};
  s.log = RandomLog(rng, 2000, 20, 1);
  const Outputs r = RunReport(s);
  EXPECT_LT(r.html.size(), 2u << 20) << r.html.size();
  std::printf("twenty years of daily use: %zu bytes\n", r.html.size());
  EXPECT_NE(r.html.find("too many to draw one by one"), std::string::npos);
  EXPECT_NE(r.html.find("<svg class=\"chart calendar\""), std::string::npos);
  // Thousands of days are drawn as one path a shade, not a square each.
  const std::size_t calendar = r.html.find("<svg class=\"chart calendar\"");
  EXPECT_GT(
      r.html.find("<rect class=\"day l", calendar),
      r.html.find("<g class=\"legend\"><rect class=\"day none\"", calendar));
  EXPECT_NE(r.html.find("<path class=\"day l4\" d=\"M"), std::string::npos);
  // The days add up to the total time: the day table's last cell.
  const Rows days = TableRows(r.html, "days");
  ASSERT_GT(days.size(), 200u);
  EXPECT_EQ(days.back().back(),
            PrintedSummary(r.printed).at("TOTAL HOURS IN USE"));
}

}  // namespace
}  // namespace tmx
