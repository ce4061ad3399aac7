#include "report/progress_screen.h"

#include "logdata/date_time.h"

namespace tmx {

namespace {

std::string Repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

}  // namespace

void DrawProgressBox(Screen& s, const std::string& device,
                     const std::string& startText, const std::string& endText) {
  ScreenWriter(s,
               "\xBASTART DATE\xB3 END DATE \xB3 CURRENT  \xB3 DAY \xB3    BITS "
               "PROCESSED    \xB3 REMAIN'G       \xBA",
               1, 1, ColourNormal);
  ScreenWriter(s,
               "\xBA" + Repeat(' ', 10) + "\xB3" + Repeat(' ', 10) + "\xB3" +
                   Repeat(' ', 10) + "\xB3" + Repeat(' ', 5) + "\xB3" +
                   Repeat(' ', 22) + "\xB3" + Repeat(' ', 16) + "\xBA",
               2, 1, ColourNormal);
  const char H = '\xCD';
  ScreenWriter(s,
               "\xCC" + Repeat(H, 10) + "\xCF" + Repeat(H, 4) + "\xD1" +
                   Repeat(H, 5) + "\xCF" + H + "\xD1" + Repeat(H, 4) + "\xD1" +
                   Repeat(H, 3) + "\xCF" + Repeat(H, 5) + "\xCF" +
                   Repeat(H, 22) + "\xCF" + Repeat(H, 16) + "\xB9",
               3, 1, ColourNormal);
  ScreenWriter(s, device, 1, 75, ColourBright);
  ScreenWriter(s, FormatYmdAsMdy(startText), 2, 3, ColourBright);
  ScreenWriter(s, FormatYmdAsMdy(endText), 2, 14, ColourBright);
}

void ShowProgress(Screen& s, Progress& p, const RunTotals& totals,
                  std::int64_t now) {
  ScreenWriter(s, FormatYmdAsMdy(totals.currentDate), 2, 25, ColourBright);
  ScreenWriter(s,
               std::to_string(totals.bytesRead) + "/" +
                   std::to_string(p.logLength),
               2, 42, ColourBright);
  std::int64_t percent =
      p.logLength > 0 ? totals.bytesRead * 100 / p.logLength : 0;
  ScreenWriter(s, std::to_string(percent) + "%", 2, 59, ColourBright);
  // Sixtieths of a minute counted as whole units, so the HHHH:MM form reads
  // as minutes and seconds.
  std::int64_t e = (now - p.startTick) * 600 / 182;
  std::int64_t remaining = percent > 0 && percent < 100 ? e * 100 / percent - e : 0;
  ScreenWriter(s, FormatHoursMinutes(static_cast<std::int32_t>(remaining)), 2,
               65, ColourBright);
  p.nextTick = now + 1;
}

}  // namespace tmx
