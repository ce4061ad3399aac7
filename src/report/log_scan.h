// The scan screen and the reading of the log for a usage report: records in
// the date range are classified and their time added to their category, to
// the total and to their period; switch-on periods are followed.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "logdata/log_reader.h"
#include "report/usage_run.h"
#include "ui/screen.h"

namespace tmx {

// Rows 4-25 of the scan screen with the category names (rows 1-3 are the
// progress box).
void DrawScanScreen(Screen& s, const CfgSlots& cfg);

// Reads the log named in the settings. False when the log is shorter than 18
// bytes or missing: the message and a key wait have then been shown. Esc
// ends the reading early; what was counted so far stands, and run.scanEnd
// says where in the log it stopped. With run.threads above 1 a regular file
// is read by that many workers at once; the results are the same.
bool ScanLog(Screen& s, UsageRun& run);

// The final percentage of every category on the scan screen.
void ShowPercentages(Screen& s, const RunTotals& totals);

// The steps of the scan, shared by the one-thread way and the workers'.

inline constexpr std::size_t kCommandWidth = 49;

// What the scan screen shows for one category, kept up to date per record in
// memory and written to the cells when the screen can next be seen.
struct CategoryRow {
  std::array<char, kCommandWidth> command{};
  std::uint8_t length = 0;
  bool dirty = false;
};

// Keeps the record's command (characters 19-67) as the row's command. Done
// for every counted record, so here where the scans' loops can take it in.
// The text of a run record is longer than 10 characters, so its padding
// covers the whole width after character 18.
inline void RememberCommand(CategoryRow& row, std::string_view text) {
  static_assert(kCommandStart + kCommandWidth <= 11 + kRecordPadding);
  std::memcpy(row.command.data(), text.data() + kCommandStart, kCommandWidth);
  row.length = static_cast<std::uint8_t>(std::min<std::size_t>(
      text.size() - std::min(text.size(), kCommandStart), kCommandWidth));
  row.dirty = true;
}

// The order-dependent part of a scan: what the next record is counted
// against.
struct ScanState {
  DateRange range;
  std::array<CategoryRow, kCategories + 1> rows{};
  char previous[16] = {};  // first characters of the record read last
  std::size_t previousLength = 0;
  char lastDay[6] = {};
  bool haveLastDay = false;
  int periodRow = 0;
  // Where the HTML report's tables take the current day's runs.
  int monthRow = 0;
  int dayIndex = -1;
  // Days in use as the screen shows them: written after each counted run.
  std::int32_t daysShown = 0;
  char currentDate[6] = {};
  std::size_t currentDateLength = 0;
  // A record too long to hold is searched as it goes by.
  MatchStream stream;
  RecordPieces pieces{TakeMatchPiece, &stream};
  ScanState() = default;
  ScanState(const ScanState&) = delete;
  ScanState& operator=(const ScanState&) = delete;
};

// The category of a run record: by the classifier, or for a record too long
// to hold by what the stream found in it. digitsRead: as for ClassifyRecord.
inline int CategoryOf(RecordClassifier& classifier, const MatchStream& stream,
                      const LogRecord& rec, bool digitsRead = false) {
  if (!IsLongRecord(rec))
    return ClassifyRecord(classifier, rec.text, digitsRead);
  const std::int32_t first = MatchStreamFirst(stream, rec.length);
  return first == kNoMatch
             ? 0
             : stream.table->entries[static_cast<std::size_t>(first)].category;
}

// Opens the log and starts the progress figures; false (after the message
// and a key wait) when the log is empty or missing.
bool OpenScan(Screen& s, UsageRun& run, LogReader& reader, ScanState& state);
// Counts one record read from the log (bytes read, date, category, period,
// switch-on periods), as if it came right after the ones counted before.
void CountRecord(UsageRun& run, ScanState& state, const LogRecord& rec);
// The category rows, days in use and progress figures of what was counted.
void ShowScanFigures(Screen& s, UsageRun& run, ScanState& state,
                     std::int64_t now);
// The last figures: after the whole log the progress once more; after Esc
// only the category rows.
void FinishScan(Screen& s, UsageRun& run, ScanState& state, bool aborted);

}  // namespace tmx
