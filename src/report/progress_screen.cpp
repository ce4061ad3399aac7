/*
 * Draws the three-row box at the top of the scan screen and refreshes the figures in it.
 * DrawProgressBox lays down the borders and fixed text first; ShowProgress then writes over set
 * columns between them, so a changed column width must be followed in both. Progress must hold the
 * log length and start tick before ShowProgress runs.
 */
#include "report/progress_screen.h"

#include <algorithm>
#include <initializer_list>

#include "logdata/date_time.h"

namespace tmx {

namespace {

// A box row: the end characters, and between them runs of one character
// separated by single characters, e.g. {'\xB3', 10} for "│" + 10 blanks.
struct Run {
  char lead;
  char fill;
  int count;
};

std::string BoxRow(char first, std::initializer_list<Run> runs, char last) {
  std::string row(1, first);
  for (const Run& r : runs) {
    // A lead of 0 adds no separator: the first run directly follows the left border.
    if (r.lead != 0) row += r.lead;
    row.append(static_cast<size_t>(r.count), r.fill);
  }
  row += last;
  return row;
}

}  // namespace

std::string BytesFigure(std::int64_t read, std::int64_t length) {
  constexpr std::size_t kWidth = 17;  // columns 42 to 58, before the percent
  constexpr const char* kUnits[] = {"", "K", "M", "G", "T"};
  std::string figure;
  std::int64_t scale = 1;
  for (const char* unit : kUnits) {
    // 1500000000 of 3000000000 would take 21 characters, so it becomes 1464843K/2929687K, exactly
    // 17.
    figure = std::to_string(read / scale) + unit + "/" +
             std::to_string(length / scale) + unit;
    if (figure.size() <= kWidth) break;
    scale *= 1024;
  }
  figure.resize(kWidth, ' ');  // the shorter form of a new unit leaves no tail
  return figure;
}

void DrawProgressBox(Screen& s, const std::string& device,
                     const std::string& startText, const std::string& endText) {
  ScreenWriter(
      s,
      "\xBASTART DATE\xB3 END DATE \xB3 CURRENT  \xB3 DAY \xB3    BITS "
      "PROCESSED    \xB3 REMAIN'G       \xBA",
      1, 1, ColourNormal);
  const char V = '\xB3';
  ScreenWriter(s,
               BoxRow('\xBA',
                      {{0, ' ', 10},
                       {V, ' ', 10},
                       {V, ' ', 10},
                       {V, ' ', 5},
                       {V, ' ', 22},
                       {V, ' ', 16}},
                      '\xBA'),
               2, 1, ColourNormal);
  const char H = '\xCD';
  const char Down = '\xD1';  // ╤
  const char Up = '\xCF';    // ╧
  // The Up joints close row 2's separators at columns 12, 23, 34, 40 and 63; the Down joints at
  // 17, 25 and 30 meet the column lines DrawScanScreen starts in row 4.
  ScreenWriter(s,
               BoxRow('\xCC',
                      {{0, H, 10},
                       {Up, H, 4},
                       {Down, H, 5},
                       {Up, H, 1},
                       {Down, H, 4},
                       {Down, H, 3},
                       {Up, H, 5},
                       {Up, H, 22},
                       {Up, H, 16}},
                      '\xB9'),
               3, 1, ColourNormal);
  ScreenWriter(s, device, 1, 75, ColourBright);
  ScreenWriter(s, FormatYmdAsMdy(startText), 2, 3, ColourBright);
  ScreenWriter(s, FormatYmdAsMdy(endText), 2, 14, ColourBright);
}

void ShowProgress(Screen& s, Progress& p, const RunTotals& totals,
                  std::int64_t now) {
  ScreenWriter(s, FormatYmdAsMdy(totals.currentDate), 2, 25, ColourBright);
  ScreenWriter(s, BytesFigure(totals.bytesRead, p.logLength), 2, 42,
               ColourBright);
  std::int64_t percent =
      p.logLength > 0 ? totals.bytesRead * 100 / p.logLength : 0;
  // The cap keeps the text within columns 59 to 62, clear of the separator at 63.
  ScreenWriter(s, std::to_string(std::min<std::int64_t>(percent, 999)) + "%",
               2, 59, ColourBright);
  // Sixtieths of a minute counted as whole units, so the HHHH:MM form reads
  // as minutes and seconds.
  std::int64_t e = (now - p.startTick) * 600 / 182;
  // Assumes a steady pace: 182 ticks give e = 600, and at 25 percent 600 * 100 / 25 - 600 = 1800
  // remains, read as 30 seconds. Zero percent would divide by zero.
  std::int64_t remaining =
      percent > 0 && percent < 100 ? e * 100 / percent - e : 0;
  ScreenWriter(s, FormatHoursMinutes64(remaining), 2, 65, ColourBright);
  // ShowSoFar draws only once the tick is past this: after tick 100, at 102 or later.
  p.nextTick = now + 1;
}

}  // namespace tmx
