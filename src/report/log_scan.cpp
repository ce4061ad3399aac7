#include "report/log_scan.h"

#include <string>

#include "config/config_slots.h"
#include "logdata/date_time.h"
#include "engine/scan.h"
#include "report/usage_count.h"
#include "report/summary_report.h"

namespace tmx {

namespace {

// What the scan screen shows for each category: the time counted and the
// last command counted, once the category has one; and the days in use as
// they stood at the last counted program run.
void ShowCategoryRows(Screen& s, const ScanCount& k) {
  bool any = false;
  for (int c = 0; c <= kCategories; ++c) {
    const CategoryRow& row = k.rows[c];
    if (!row.used) continue;
    std::string command(row.command.data(), row.length);
    command.resize(kCommandWidth, ' ');
    ScreenWriter(s, FormatHoursMinutes64(k.categorySeconds[c]), c + 5, 18,
                 ColourBright);
    ScreenWriter(s, command, c + 5, 31, ColourBright);
    any = true;
  }
  if (any) ScreenWriter(s, std::to_string(k.daysAtLastRun), 2, 36, ColourBright);
}

// The scan's watch: the screen the scan is drawn on.
struct ScanView {
  Screen& s;
  UsageRun& run;
};

bool StopOnEsc(void* context) {
  return PollKey(static_cast<ScanView*>(context)->s) == KeyEsc;
}

// At most once a tick of the clock.
void ShowSoFar(void* context, const ScanCount& soFar) {
  ScanView& view = *static_cast<ScanView*>(context);
  const std::int64_t now = TickCount(view.s);
  if (now <= view.run.progress.nextTick) return;
  ShowCategoryRows(view.s, soFar);
  ShowProgress(view.s, view.run.progress, TotalsOf(soFar), now);
}

}  // namespace

void DrawScanScreen(Screen& s, const CfgSlots& cfg) {
  std::string head =
      "\xBA  CATEGORY     \xB3"
      "ELAPSED\xB3PCT%\xB3  COMMAND LINE";
  head.resize(79, ' ');
  ScreenWriter(s, head + "\xBA", 4, 1, ColourNormal);
  ScreenWriter(s, "\x11 PRESS [ESC] to ABORT \x10", 4, 50, ColourBright);
  const std::string row = "\xBA" + std::string(15, ' ') + "\xB3" +
                          std::string(7, ' ') + "\xB3" + std::string(4, ' ') +
                          "\xB3" + std::string(49, ' ') + "\xBA";
  for (int r = 5; r <= 25; ++r) ScreenWriter(s, row, r, 1, ColourNormal);
  ScreenWriter(s, "*NO CATEGORY*", 5, 2, ColourBright);
  for (int k = 1; k <= kCategories; ++k) {
    ScreenWriter(s, cfg[CategoryNameSlot(k)].substr(0, 15), k + 5, 2,
                 ColourBright);
  }
}

void ScanLog(Screen& s, UsageRun& run, LogReader& reader) {
  run.progress.logLength = reader.LogLength();
  run.progress.startTick = TickCount(s);
  run.progress.nextTick = 0;
  ScanCount whole;
  ScanView view{s, run};
  const ScanStop end =
      CountUsage(run, reader, ScanWatch{&view, StopOnEsc, ShowSoFar}, whole);
  // After the whole log the progress once more; after Esc only the rows.
  ShowCategoryRows(s, whole);
  if (!end.stopped) ShowProgress(s, run.progress, run.totals, TickCount(s));
  reader.CloseLog();
}

void ShowPercentages(Screen& s, const RunTotals& totals) {
  for (int c = 0; c <= kCategories; ++c) {
    ScreenWriter(
        s, PercentText(totals.categorySeconds[c], totals.totalSeconds) + "%",
        c + 5, 26, ColourBright);
  }
}

}  // namespace tmx
