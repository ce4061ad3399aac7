/*
 * Checks the printed text of the report's header, electricity summary and category table, along
 * with the cents formatter they rely on. Most tests build settings and totals by hand, pass a
 * print function to a helper that runs it against the file LPT1, and compare what that file holds
 * with lines joined by CRLF. One test sends the summary to CON instead and reads the screen cells.
 * No log is scanned here, so each expected figure follows from the few values set in its test.
 */
#include "report/summary_report.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/test_support.h"
#include "ui/screen_dump.h"

namespace tmx {
namespace {

using test::HeadlessApp;
using test::ReadFile;
using test::WriteFile;

const std::string kMargin(10, ' ');

// Slots 1 to 6 hold the log name, the two dates, the two wattages and the price. The leading blank
// in " 60" is deliberate: it must still count as 60, giving 150 + 60 = 210 watts.
ReportSettings Settings(const char* price) {
  CfgSlots cfg;
  cfg[1] = "LOG.DAT";
  cfg[2] = "03-01-91";
  cfg[3] = "03-31-91";
  cfg[4] = "150";
  cfg[5] = " 60";
  cfg[6] = price;
  return TakeReportSettings(cfg);
}

// Ten hours at 210 watts make 36000 x 210 / 3600 = 2100 watt hours, the basis of the cost figures
// below.
RunTotals TenHoursOnFourDays() {
  RunTotals t;
  t.totalSeconds = 36000;
  t.daysInUse = 4;
  return t;
}

// Printer output of one phase, as the file LPT1 holds it.
template <typename Print>
std::string Printed(Screen& s, Print print) {
  ReportOutput out;
  OpenReportOutput(out, "LPT1");
  print(s, out);
  // The output is closed before the file is read back, so the comparison sees the finished text.
  CloseReportOutput(out);
  return ReadFile("LPT1");
}

// Every entry gets its own CRLF, so an empty string stands for a blank line and "\f" for a form
// feed followed by CRLF.
std::string Block(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

TEST(FormatCents, TwoDecimals) {
  struct Case {
    std::int64_t cents;
    const char* text;
  };
  // -5 is the delicate case: its whole part is 0, which carries no sign, so the minus has to be
  // written separately. The last amount is beyond the range of 32 bits.
  for (const Case& c :
       {Case{5, "0.05"}, Case{50, "0.50"}, Case{1234, "12.34"}, Case{0, "0.00"},
        Case{100, "1.00"}, Case{-5, "-0.05"}, Case{-1234, "-12.34"},
        Case{300000000000, "3000000000.00"}}) {
    EXPECT_EQ(FormatCents(c.cents), c.text) << c.cents;
  }
}

TEST(Summary, TheElectricityEstimateOnAPrinter) {
  struct Case {
    const char* price;
    const char* priceLine;
    const char* cost;
    const char* average;
  };
  // A price of "12" comes out as $0.1200, so it counts as cents, while "0.085" counts as dollars.
  // Fractions of a cent are dropped: 2100 x 850 / 100000 = 17.85 gives 17 cents, and 17 / 4 days
  // gives 4; at 0.12 the cost is 25.2, so 25, and the average 6.
  for (const Case& c : {Case{"0.085", "$0.0850", "$0.17", "$0.04"},
                        Case{"12", "$0.1200", "$0.25", "$0.06"}}) {
    // Printer output is appended to LPT1, so each case needs an app of its own to start from an
    // empty file.
    HeadlessApp h;
    std::string printed = Printed(h.app.screen, [&](Screen& s,
                                                    ReportOutput& out) {
      PrintSummary(s, out, Settings(c.price), TenHoursOnFourDays(), kMargin);
    });
    EXPECT_EQ(
        printed,
        Block({"", "", kMargin + "                LOG FILE NAME: LOG.DAT", "",
               kMargin + "               BEGINNING DATE: 03-01-91",
               kMargin + "                  ENDING DATE: 03-31-91",
               kMargin + "            TOTAL DAYS IN USE: 4 ",
               kMargin + "           TOTAL HOURS IN USE: 0010:00", "",
               kMargin + "   ESTIMATED COMPUTER WATTAGE: 210",
               kMargin + " EST. TOTAL POWER CONSUMPTION: 2100 watts",
               kMargin + "      PRICE PER KILOWATT HOUR: " + c.priceLine,
               kMargin + "  EST. TOTAL ELECTRICITY COST: " + c.cost,
               kMargin + "  AVERAGE DAILY ELECTRIC COST: " + c.average, ""}))
        << c.price;
  }
}

TEST(Summary, EveryColonIsTheThirtiethCharacterAfterTheMargin) {
  HeadlessApp h;
  std::string printed =
      Printed(h.app.screen, [&](Screen& s, ReportOutput& out) {
        PrintSummary(s, out, Settings("0.085"), TenHoursOnFourDays(), kMargin);
      });
  int labels = 0;
  for (std::size_t at = 0, end;
       (end = printed.find("\r\n", at)) != std::string::npos; at = end + 2) {
    std::string line = printed.substr(at, end - at);
    if (line.empty()) continue;
    ++labels;
    // Positions count from 0, so the thirtieth character after the margin is at 10 + 29 = 39. Only
    // the first colon matters; the hours figure holds a second one.
    EXPECT_EQ(line.find(':'), kMargin.size() + 29) << line;
    EXPECT_EQ(line.substr(kMargin.size() + 29, 2), ": ") << line;
  }
  // Guards against the loop passing because it found few or no lines to check.
  EXPECT_EQ(labels, 10);
}

// Wattages and price stay unset and must read as zero. With no days in use, the daily average must
// be zero too, not a division by zero.
TEST(Summary, NothingInRangeGivesZeroEverywhere) {
  HeadlessApp h;
  CfgSlots cfg;
  cfg[1] = "LOG.DAT";
  cfg[2] = "01-01-26";
  cfg[3] = "12-31-26";
  std::string printed =
      Printed(h.app.screen, [&](Screen& s, ReportOutput& out) {
        PrintSummary(s, out, TakeReportSettings(cfg), RunTotals{}, kMargin);
      });
  EXPECT_EQ(printed,
            Block({"", "", kMargin + "                LOG FILE NAME: LOG.DAT",
                   "", kMargin + "               BEGINNING DATE: 01-01-26",
                   kMargin + "                  ENDING DATE: 12-31-26",
                   kMargin + "            TOTAL DAYS IN USE: 0 ",
                   kMargin + "           TOTAL HOURS IN USE: 0000:00", "",
                   kMargin + "   ESTIMATED COMPUTER WATTAGE: 0",
                   kMargin + " EST. TOTAL POWER CONSUMPTION: 0 watts",
                   kMargin + "      PRICE PER KILOWATT HOUR: $0.0000",
                   kMargin + "  EST. TOTAL ELECTRICITY COST: $0.00",
                   kMargin + "  AVERAGE DAILY ELECTRIC COST: $0.00", ""}));
}

TEST(Summary, AYearOfUseAtHighWattsDoesNotOverflow) {
  HeadlessApp h;
  ReportSettings r = Settings("0.085");
  r.pcWattsText = "320";
  r.monitorWattsText = "";
  RunTotals t;
  // The product 31536000 x 320 is about 10.1 thousand million, too large for 32 bits, so the
  // estimate must be worked out in 64.
  t.totalSeconds = 365 * 86400;  // 8760 hours
  t.daysInUse = 365;
  std::string printed = Printed(
      h.app.screen,
      [&](Screen& s, ReportOutput& out) { PrintSummary(s, out, r, t, ""); });
  // 31536000 x 320 / 3600 = 2803200 Wh; x 850 / 100000 = 23827 cents.
  EXPECT_NE(printed.find("\r\n           TOTAL HOURS IN USE: 8760:00\r\n"),
            std::string::npos);
  EXPECT_NE(
      printed.find("\r\n EST. TOTAL POWER CONSUMPTION: 2803200 watts\r\n"),
      std::string::npos);
  EXPECT_NE(printed.find("\r\n  EST. TOTAL ELECTRICITY COST: $238.27\r\n"),
            std::string::npos);
  // 23827 cents over 365 days is 65.3, cut to 65.
  EXPECT_NE(printed.find("\r\n  AVERAGE DAILY ELECTRIC COST: $0.65\r\n"),
            std::string::npos);
}

TEST(Summary, OnTheScreenWithoutMargin) {
  HeadlessApp h;
  Screen& s = h.app.screen;
  // Text on row 20, below the 15 rows of the summary, shows that the screen is cleared before
  // printing.
  ScreenWriter(s, "left over", 20, 1, ColourBright);
  ReportOutput out;
  OpenReportOutput(out, "CON");
  PrintSummary(s, out, Settings("0.085"), TenHoursOnFourDays(), "");
  auto row = [](const std::string& text) {
    return text + std::string(80 - text.size(), ' ');
  };
  const std::vector<std::string> rows = {
      "",
      "",
      "                LOG FILE NAME: LOG.DAT",
      "",
      "               BEGINNING DATE: 03-01-91",
      "                  ENDING DATE: 03-31-91",
      "            TOTAL DAYS IN USE: 4 ",
      "           TOTAL HOURS IN USE: 0010:00",
      "",
      "   ESTIMATED COMPUTER WATTAGE: 210",
      " EST. TOTAL POWER CONSUMPTION: 2100 watts",
      "      PRICE PER KILOWATT HOUR: $0.0850",
      "  EST. TOTAL ELECTRICITY COST: $0.17",
      "  AVERAGE DAILY ELECTRIC COST: $0.04",
      ""};
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(RowText(s, r), row(r <= 15 ? rows[r - 1] : "")) << r;
  }
  EXPECT_EQ(RowAttrs(s, 3), std::string(80, 'N'));
  // The cursor rests on the row after the fifteenth line.
  EXPECT_EQ(s.cursorRow, 16);
  // CON means the screen and must not create a file of that name.
  EXPECT_FALSE(std::filesystem::exists("CON"));
}

TEST(Header, NameAndNoticeThenAnEmptyLine) {
  HeadlessApp h;
  std::string printed = Printed(
      h.app.screen,
      [&](Screen& s, ReportOutput& out) { PrintHeader(s, out, kMargin); });
  EXPECT_EQ(printed,
            Block({kMargin + "TMX:Report v1.3",
                   kMargin + "Time per program category and electricity use,",
                   kMargin + "estimated from the PC activity log.", ""}));
}

// A category without a name is all dots. The caller passes the percent with its padding, since
// that differs when the total is zero.
std::string EmptyCategory(const std::string& percent) {
  return kMargin + std::string(25, '.') + "0000:00  " + percent + "%";
}

TEST(CategoryTable, OneLinePerCategoryWithPercentages) {
  HeadlessApp h;
  CfgSlots cfg;
  // Names sit 25 slots apart, category c at 1 + 25 x c, so slot 26 is category 1 and slot 51
  // category 2.
  cfg[26] = "WORDPROCESSING";
  cfg[51] = "A CATEGORY NAME LONGER THAN THE FIELD";
  RunTotals t;
  t.categorySeconds[0] = 2;
  t.categorySeconds[1] = 1;
  t.categorySeconds[3] = 0;
  t.totalSeconds = 3;
  std::string printed =
      Printed(h.app.screen, [&](Screen& s, ReportOutput& out) {
        PrintCategoryTable(s, out, t, cfg, kMargin);
      });
  // Percentages are cut, not rounded: 2 of 3 seconds gives 66 and 1 of 3 gives 33, so the column
  // may add up to less than 100. Names are cut at 25 characters.
  std::vector<std::string> lines = {
      "",
      "",
      kMargin + " CATEGORY                ELAPSED  PERCENT ",
      kMargin + "* NO CATEGORY *..........0000:00   66%",
      kMargin + "WORDPROCESSING...........0000:00   33%",
      kMargin + "A CATEGORY NAME LONGER TH0000:00    0%"};
  for (int c = 3; c <= 20; ++c) lines.push_back(EmptyCategory("  0"));
  lines.push_back("\f");
  EXPECT_EQ(printed, Block(lines));
}

TEST(CategoryTable, ATotalOfZeroShowsAPlainZero) {
  HeadlessApp h;
  CfgSlots cfg;
  cfg[26] = "WORDPROCESSING";
  cfg[501] = "GAMES";
  RunTotals t;
  // 5400 seconds still print as 0001:30, but the percent is a bare 0 without the padding to three
  // places.
  t.categorySeconds[20] = 5400;  // only a total of zero decides the form
  std::string printed =
      Printed(h.app.screen, [&](Screen& s, ReportOutput& out) {
        PrintCategoryTable(s, out, t, cfg, kMargin);
      });
  std::vector<std::string> lines = {
      "", "", kMargin + " CATEGORY                ELAPSED  PERCENT ",
      kMargin + "* NO CATEGORY *..........0000:00  0%",
      kMargin + "WORDPROCESSING...........0000:00  0%"};
  for (int c = 2; c <= 19; ++c) lines.push_back(EmptyCategory("0"));
  lines.push_back(kMargin + "GAMES....................0001:30  0%");
  lines.push_back("\f");
  EXPECT_EQ(printed, Block(lines));
}

TEST(CategoryTable, AllOfTheTimeInOneCategory) {
  HeadlessApp h;
  RunTotals t;
  // 500 days are 12000 hours, and the four-digit field keeps the last four, 2000. Seconds times
  // 100 is 4320000000, beyond 32 bits, yet the share must still be 100%.
  t.categorySeconds[0] = 86400 * 500;
  t.totalSeconds = 86400 * 500;
  std::string printed =
      Printed(h.app.screen, [&](Screen& s, ReportOutput& out) {
        PrintCategoryTable(s, out, t, CfgSlots{}, "");
      });
  EXPECT_NE(printed.find("\r\n* NO CATEGORY *..........2000:00  100%\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace tmx
