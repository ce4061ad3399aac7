/*
 * Checks how the text slots of a configuration become the settings a report runs with. The helpers
 * for price digits, leading numbers and hours and minutes are tried alone on tables of odd input.
 * TakeReportSettings then gets slots filled by hand, so no file is read.
 */
#include "config/report_settings.h"

#include <gtest/gtest.h>

#include "logdata/date_time.h"

namespace tmx {
namespace {

TEST(PriceDigits, TheDigitsAfterThePointPaddedToFour) {
  struct Case {
    const char* slot;
    const char* digits;
  };
  // Without a point the whole text counts as the fraction, so "12" gives 1200 just as ".12" does.
  // Only the first point splits: "1.2.3" leaves "2.3", padded to "2.30". Digits past four are cut,
  // not rounded.
  for (const Case& c :
       {Case{"0.085", "0850"}, Case{".12", "1200"}, Case{"12", "1200"},
        Case{"", "0000"}, Case{"1.25", "2500"}, Case{"  .5  ", "5000"},
        Case{"12345", "1234"}, Case{"0.08765", "0876"},
        Case{"1.2.3", "2.30"}}) {
    EXPECT_EQ(PriceDigits(c.slot), c.digits) << c.slot;
  }
}

TEST(NumberOf, LeadingDigitsAfterLeadingBlanks) {
  struct Case {
    std::string text;
    std::int64_t value;
  };
  // A sign is not a digit, so " -5" gives 0. Twenty-five nines come back as eighteen, which keeps
  // the result within 64 bits.
  for (const Case& c : {Case{"  65", 65}, Case{"150W", 150}, Case{"", 0},
                        Case{"abc", 0}, Case{" -5", 0}, Case{"0850", 850},
                        Case{std::string(25, '9'), 999999999999999999}}) {
    EXPECT_EQ(NumberOf(c.text), c.value) << c.text;
  }
}

TEST(FormatHoursMinutes64, AgreesWithThe32BitFormAndGoesBeyondIt) {
  for (std::int32_t s :
       {0, 59, 3599, 45296, 86399, 36000000, -90, -155, 2147483647}) {
    EXPECT_EQ(FormatHoursMinutes64(s), FormatHoursMinutes(s)) << s;
  }
  // 2777777 hours and 46 minutes: only the last four digits of the hours.
  EXPECT_EQ(FormatHoursMinutes64(10000000000), "7777:46");
}

TEST(TakeReportSettings, ReadsSlotsOneToTwelve) {
  CfgSlots cfg;
  cfg[1] = "LOG.DAT";
  cfg[2] = "03-01-91";
  cfg[3] = "03-15-26";
  cfg[4] = "150";
  cfg[5] = " 60";
  cfg[6] = "0.085";
  cfg[7] = "OUT.CSV";
  cfg[8] = "Commas";
  cfg[9] = "DATES/CATEGORIES";
  cfg[10] = "Hour:Minutes";
  cfg[11] = "Monthly";
  cfg[12] = "Yes";
  ReportSettings r = TakeReportSettings(cfg);
  EXPECT_EQ(r.logName, "LOG.DAT");
  // The year moves to the front and 2026 counts as 126, so 1260315 is greater than 910301 and days
  // compare as numbers across the century.
  EXPECT_EQ(r.startText, "910301");
  EXPECT_EQ(r.endText, "1260315");
  EXPECT_EQ(r.startDay, 910301);
  EXPECT_EQ(r.endDay, 1260315);
  EXPECT_EQ(r.pcWattsText, "150");
  EXPECT_EQ(r.monitorWattsText, " 60");
  EXPECT_EQ(r.priceDigits, "0850");
  EXPECT_EQ(r.exportName, "OUT.CSV");
  EXPECT_EQ(r.delimiterLetter, 'C');
  EXPECT_EQ(r.layoutLetter, 'D');
  EXPECT_EQ(r.timeFormatLetter, 'H');
  EXPECT_EQ(r.summaryLetter, 'M');
  EXPECT_EQ(r.usageListLetter, 'Y');
}

TEST(TakeReportSettings, ASummaryNeverChosenRunsAsTheTotal) {
  struct Case {
    const char* slot;
    char letter;
  };
  // Case matters: "w" falls back to T just as an unknown letter does.
  for (const Case& c : {Case{"W", 'W'}, Case{"Quarterly", 'Q'}, Case{"T", 'T'},
                        Case{"", 'T'}, Case{"X", 'T'}, Case{"w", 'T'}}) {
    CfgSlots cfg;
    cfg[11] = c.slot;
    EXPECT_EQ(TakeReportSettings(cfg).summaryLetter, c.letter) << c.slot;
  }
  CfgSlots empty;
  ReportSettings r = TakeReportSettings(empty);
  EXPECT_EQ(r.startText, "0");
  EXPECT_EQ(r.priceDigits, "0000");
  EXPECT_EQ(r.delimiterLetter, ' ');
  EXPECT_EQ(r.usageListLetter, ' ');
}

}  // namespace
}  // namespace tmx
