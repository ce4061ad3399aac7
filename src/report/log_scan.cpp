#include "report/log_scan.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "app/config_slots.h"
#include "app/run_frame.h"
#include "logdata/date_time.h"
#include "logdata/log_reader.h"
#include "report/period_table.h"
#include "report/summary_report.h"

namespace tmx {

namespace {

constexpr size_t kCommandWidth = 49;
constexpr size_t kCommandStart = 18;
// The tick count and the progress figures are looked at once per this many
// records: often enough for 18.2 refreshes a second, rare enough to cost
// nothing per record.
constexpr unsigned kTickCheckMask = 255;

// What the scan screen shows for one category, kept up to date per record in
// memory and written to the cells when the screen can next be seen. The
// command is copied whole with the record's padding and cut at display.
struct CategoryRow {
  std::array<char, kCommandWidth> command{};
  std::uint8_t length = 0;
  bool dirty = false;
};

void ShowCategoryRows(Screen& s, const RunTotals& totals,
                      std::array<CategoryRow, kCategories + 1>& rows) {
  bool any = false;
  for (int c = 0; c <= kCategories; ++c) {
    CategoryRow& row = rows[c];
    if (!row.dirty) continue;
    std::string command(row.command.data(), row.length);
    command.resize(kCommandWidth, ' ');
    ScreenWriter(s, FormatHoursMinutes64(totals.categorySeconds[c]), c + 5, 18,
                 ColourBright);
    ScreenWriter(s, command, c + 5, 31, ColourBright);
    row.dirty = false;
    any = true;
  }
  if (any) ScreenWriter(s, std::to_string(totals.daysInUse), 2, 36, ColourBright);
}

// The text of a run record is longer than 10 characters, so its padding
// covers the whole width after character 18.
void RememberCommand(CategoryRow& row, std::string_view text) {
  static_assert(kCommandStart + kCommandWidth <= 11 + kRecordPadding);
  std::memcpy(row.command.data(), text.data() + kCommandStart, kCommandWidth);
  row.length = static_cast<std::uint8_t>(
      std::min<size_t>(text.size() - std::min(text.size(), kCommandStart), kCommandWidth));
  row.dirty = true;
}

int PeriodRowOf(const PeriodTable& table, std::string_view dateText) {
  std::int32_t key = PeriodKey(table.letter, YmdToDateNumber(dateText));
  std::int64_t row = static_cast<std::int64_t>(key) - table.startKey + 1;
  return row >= 1 && row <= table.count ? static_cast<int>(row) : 0;
}

}  // namespace

void DrawScanScreen(Screen& s, const CfgSlots& cfg) {
  std::string head = "\xBA  CATEGORY     \xB3" "ELAPSED\xB3PCT%\xB3  COMMAND LINE";
  head.resize(79, ' ');
  ScreenWriter(s, head + "\xBA", 4, 1, ColourNormal);
  ScreenWriter(s, "\x11 PRESS [ESC] to ABORT \x10", 4, 50, ColourBright);
  const std::string row = "\xBA" + std::string(15, ' ') + "\xB3" +
                          std::string(7, ' ') + "\xB3" + std::string(4, ' ') +
                          "\xB3" + std::string(49, ' ') + "\xBA";
  for (int r = 5; r <= 25; ++r) ScreenWriter(s, row, r, 1, ColourNormal);
  ScreenWriter(s, "*NO CATEGORY*", 5, 2, ColourBright);
  for (int k = 1; k <= kCategories; ++k) {
    ScreenWriter(s, cfg[CategoryNameSlot(k)].substr(0, 15), k + 5, 2, ColourBright);
  }
}

bool ScanLog(Screen& s, UsageRun& run) {
  RunTotals& totals = run.totals;
  LogReader reader;
  if (!OpenLogForRun(s, reader, run.settings.logName)) return false;
  run.progress.logLength = reader.LogLength();
  run.progress.startTick = TickCount(s);
  run.progress.nextTick = 0;

  const DateRange range = MakeDateRange(run.settings.startDay, run.settings.endDay);
  StartClassifier(run.classifier, run.matches);
  PeriodTable& periods = run.periods;
  std::array<CategoryRow, kCategories + 1> rows{};
  char previous[16];
  size_t previousLength = 0;
  char lastDay[6];
  bool haveLastDay = false;
  int periodRow = 0;
  unsigned counter = 0;
  bool aborted = false;
  std::string_view currentDate;  // stays valid until the log is closed

  while (!reader.LogAtEnd()) {
    const LogRecord rec = reader.ReadLogRecord();
    totals.bytesRead += rec.rawLength + 2;
    if (PollKey(s) == KeyEsc) {
      aborted = true;
      break;
    }
    currentDate = rec.dateText;
    if ((++counter & kTickCheckMask) == 0) {
      std::int64_t now = TickCount(s);
      if (now > run.progress.nextTick) {
        totals.currentDate.assign(currentDate);
        ShowCategoryRows(s, totals, rows);
        ShowProgress(s, run.progress, totals, now);
      }
    }
    RunDigits digits;
    const bool plain = ReadRunDigits(rec, digits);
    if (plain ? DateInRange(digits.date, range) : InRange(rec, range)) {
      if (!haveLastDay || std::memcmp(lastDay, rec.dateText.data(), 6) != 0) {
        ++totals.daysInUse;
        std::memcpy(lastDay, rec.dateText.data(), 6);
        haveLastDay = true;
        periodRow = PeriodRowOf(periods, rec.dateText);
      }
      if (rec.text.size() > 10) {
        const std::int64_t elapsed = plain ? digits.elapsed : ElapsedSeconds(rec);
        totals.totalSeconds += elapsed;
        const int c = ClassifyRecord(run.classifier, rec.text);
        totals.categorySeconds[c] += elapsed;
        RememberCommand(rows[c], rec.text);
        if (periodRow != 0) {
          const size_t cell = periods.Cell(periodRow, c + 1);
          periods.seconds[cell] += elapsed;
          periods.filled[cell] = true;
        }
        AddInUse(run.usage, elapsed);
      } else {
        TrackSwitchOn(run.usage, rec.text,
                      std::string_view(previous, previousLength));
      }
    }
    // Whole, with the record's padding: the first ten characters are kept.
    previousLength = std::min<size_t>(rec.text.size(), 10);
    std::memcpy(previous, rec.text.data(), sizeof previous);
  }
  totals.lastDay = haveLastDay ? std::string(lastDay, 6) : std::string();
  ShowCategoryRows(s, totals, rows);
  totals.currentDate.assign(currentDate);
  if (!aborted) {
    ShowProgress(s, run.progress, totals, TickCount(s));
  }
  reader.CloseLog();
  return true;
}

void ShowPercentages(Screen& s, const RunTotals& totals) {
  for (int c = 0; c <= kCategories; ++c) {
    ScreenWriter(s, PercentText(totals.categorySeconds[c], totals.totalSeconds) + "%",
                 c + 5, 26, ColourBright);
  }
}

}  // namespace tmx
