#include "report/log_scan.h"

#include <algorithm>
#include <cstring>

#include "config/config_slots.h"
#include "app/run_frame.h"
#include "logdata/date_time.h"
#include "report/parallel_scan.h"
#include "report/period_table.h"
#include "report/summary_report.h"

namespace tmx {

namespace {

// The tick count and the progress figures are looked at once per this many
// records: often enough for 18.2 refreshes a second, rare enough to cost
// nothing per record.
constexpr unsigned kTickCheckMask = 255;

void ShowCategoryRows(Screen& s, const RunTotals& totals, ScanState& state) {
  bool any = false;
  for (int c = 0; c <= kCategories; ++c) {
    CategoryRow& row = state.rows[c];
    if (!row.dirty) continue;
    std::string command(row.command.data(), row.length);
    command.resize(kCommandWidth, ' ');
    ScreenWriter(s, FormatHoursMinutes64(totals.categorySeconds[c]), c + 5, 18,
                 ColourBright);
    ScreenWriter(s, command, c + 5, 31, ColourBright);
    row.dirty = false;
    any = true;
  }
  // Days in use as they stood at the last counted program run.
  if (any)
    ScreenWriter(s, std::to_string(state.daysShown), 2, 36, ColourBright);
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

bool OpenScan(Screen& s, UsageRun& run, LogReader& reader, ScanState& state) {
  if (!OpenLogForRun(s, reader, run.settings.logName)) return false;
  run.progress.logLength = reader.LogLength();
  run.progress.startTick = TickCount(s);
  run.progress.nextTick = 0;
  state.range = MakeDateRange(run.settings.startDay, run.settings.endDay);
  StartClassifier(run.classifier, run.matches);
  StartMatchStream(state.stream, run.matches);
  return true;
}

void CountRecord(UsageRun& run, ScanState& state, const LogRecord& rec) {
  RunTotals& totals = run.totals;
  if (!rec.dateText.empty()) {
    std::memcpy(state.currentDate, rec.dateText.data(), 6);
    state.currentDateLength = 6;
  }
  RunDigits digits;
  const bool plain = ReadRunDigits(rec, digits);
  if (plain ? DateInRange(digits.date, state.range)
            : InRange(rec, state.range)) {
    if (!state.haveLastDay ||
        std::memcmp(state.lastDay, rec.dateText.data(), 6) != 0) {
      ++totals.daysInUse;
      std::memcpy(state.lastDay, rec.dateText.data(), 6);
      state.haveLastDay = true;
      const std::int32_t date = YmdToDateNumber(rec.dateText);
      state.periodRow = PeriodRow(run.periods, date);
      if (run.charts.on)
        StartChartDay(run.charts, date, state.monthRow, state.dayIndex);
    }
    if (rec.text.size() > 10) {
      const std::int64_t elapsed = plain ? digits.elapsed : ElapsedSeconds(rec);
      totals.totalSeconds += elapsed;
      const int c = CategoryOf(run.classifier, state.stream, rec, plain);
      totals.categorySeconds[c] += elapsed;
      RememberCommand(state.rows[c], rec.text);
      state.daysShown = totals.daysInUse;
      if (state.periodRow != 0) {
        const size_t cell = run.periods.Cell(state.periodRow, c + 1);
        run.periods.seconds[cell] += elapsed;
        run.periods.filled[cell] = true;
      }
      if (run.charts.on) {
        AddToMonth(run.charts, state.monthRow, c, elapsed);
        AddToDay(run.charts, state.dayIndex, elapsed);
      }
      AddInUse(run.usage, elapsed);
    } else {
      TrackSwitchOn(run.usage, rec.text,
                    std::string_view(state.previous, state.previousLength));
    }
  }
  // Whole, with the record's padding: the first ten characters are kept.
  state.previousLength = std::min<size_t>(rec.text.size(), 10);
  std::memcpy(state.previous, rec.text.data(), sizeof state.previous);
  if (state.stream.position != 0) StartMatchStream(state.stream, run.matches);
}

void ShowScanFigures(Screen& s, UsageRun& run, ScanState& state,
                     std::int64_t now) {
  run.totals.currentDate.assign(state.currentDate, state.currentDateLength);
  ShowCategoryRows(s, run.totals, state);
  ShowProgress(s, run.progress, run.totals, now);
}

void FinishScan(Screen& s, UsageRun& run, ScanState& state, bool aborted) {
  RunTotals& totals = run.totals;
  totals.lastDay =
      state.haveLastDay ? std::string(state.lastDay, 6) : std::string();
  ShowCategoryRows(s, totals, state);
  totals.currentDate.assign(state.currentDate, state.currentDateLength);
  if (!aborted) ShowProgress(s, run.progress, totals, TickCount(s));
}

bool ScanLog(Screen& s, UsageRun& run) {
  LogReader reader;
  ScanState state;
  if (!OpenScan(s, run, reader, state)) return false;
  if (run.threads > 1 && reader.IsRegularFile()) {
    const bool aborted = ScanInParallel(s, run, state, reader);
    FinishScan(s, run, state, aborted);
    reader.CloseLog();
    return true;
  }
  unsigned counter = 0;
  bool aborted = false;
  while (!reader.LogAtEnd()) {
    const LogRecord rec = reader.ReadLogRecord(&state.pieces);
    run.totals.bytesRead += rec.rawLength + 2;
    if (PollKey(s) == KeyEsc) {
      aborted = true;
      break;
    }
    if ((++counter & kTickCheckMask) == 0) {
      const std::int64_t now = TickCount(s);
      if (now > run.progress.nextTick) {
        if (!rec.dateText.empty()) {
          std::memcpy(state.currentDate, rec.dateText.data(), 6);
          state.currentDateLength = 6;
        }
        ShowScanFigures(s, run, state, now);
      }
    }
    CountRecord(run, state, rec);
    run.scanEnd = reader.LogOffset();
  }
  FinishScan(s, run, state, aborted);
  reader.CloseLog();
  return true;
}

void ShowPercentages(Screen& s, const RunTotals& totals) {
  for (int c = 0; c <= kCategories; ++c) {
    ScreenWriter(
        s, PercentText(totals.categorySeconds[c], totals.totalSeconds) + "%",
        c + 5, 26, ColourBright);
  }
}

}  // namespace tmx
