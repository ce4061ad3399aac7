#include "report/progress_screen.h"

#include <gtest/gtest.h>

#include "ui/headless_backend.h"
#include "ui/screen_dump.h"

namespace tmx {
namespace {

TEST(ProgressScreen, TheByteFigureFitsItsFieldInTheLargestUnitThatFits) {
  struct Case {
    std::int64_t read, length;
    const char* shown;
  };
  const Case cases[] = {
      {250, 1000, "250/1000         "},
      {52'000'000, 204'660'000, "52000000/204660000"},  // 18: one too many
      {204'660'000, 204'660'000, "199863K/199863K  "},
      {99'999'999, 99'999'999, "99999999/99999999"},  // 17 exactly
      {5'000'000'000'000, 9'000'000'000'000, "4768371M/8583068M"},
  };
  for (const Case& c : cases) {
    const std::string figure = BytesFigure(c.read, c.length);
    EXPECT_EQ(figure.size(), 17u) << c.shown;
    if (std::string(c.shown).size() <= 17) {
      EXPECT_EQ(figure, c.shown);
    } else {
      EXPECT_EQ(figure, "50781K/199863K   ");
    }
  }
}

// On a 200 MB log the figures stay in their fields: the bytes before the
// percent, the percent before the column rule, and a figure in a new unit
// leaves nothing of the longer one before it.
TEST(ProgressScreen, FiguresOfALargeLogNeverRunIntoEachOther) {
  Screen s;
  HeadlessBackend keys;
  s.backend = &keys;
  ClearScreen(s);
  DrawProgressBox(s, "CON", "910301", "910331");
  Progress p;
  p.logLength = 204'660'000;
  RunTotals totals;
  totals.currentDate = "910315";
  totals.bytesRead = 9'999'999;
  ShowProgress(s, p, totals, 0);
  EXPECT_EQ(RowText(s, 2, 42, 63), "9999999/204660000" "4%  \xE2\x94\x82");
  totals.bytesRead = 204'660'000;
  ShowProgress(s, p, totals, 0);
  EXPECT_EQ(RowText(s, 2, 42, 63), "199863K/199863K  100%\xE2\x94\x82");
}

}  // namespace
}  // namespace tmx
