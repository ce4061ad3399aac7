// One count: everything the usage report's scan adds up over a stretch of
// the log, as a plain value. A count is made as if nothing came before its
// first record; Merge then adds the count of the stretch that follows, so
// the log may be cut at any record (chunks for workers, pieces of one
// reading, or not at all) and the figures are those of one reading from
// the start: the category totals, the grand total, the days in use, the
// period cells, the switch-on periods, the bytes read and the last record
// of each category (what the scan screen shows).
//
// What depends on the order of the records (a day that goes on over a cut,
// a switch-on whose period began before it) is kept at the count's edges
// and settled by Merge. The period cells, the HTML report's month and day
// tables and the switch-on periods are kept as short lists in a count of
// its own; a count with `tables` (the whole scan's) folds them into those
// tables as they are merged in, in log order. Count says when a count's
// lists are full, so memory stays small on any log. Nothing here reads a
// file, draws or prints; per record there is no call through a pointer.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_slots.h"
#include "engine/chart_tables.h"
#include "engine/match_stream.h"
#include "engine/matcher.h"
#include "engine/period_table.h"
#include "engine/record_classifier.h"
#include "engine/switch_on.h"
#include "logdata/log_reader.h"

namespace tmx {

// What every count of one scan adds to, fixed before the scan starts and
// shared by every thread (only read).
struct CountRules {
  DateRange range;
  const Matcher* matches = nullptr;
  const PeriodTable* periods = nullptr;  // the export's periods
  const ChartTables* charts = nullptr;   // null or off: not gathered
};

// Where the whole scan's count folds its lists: the cells of the rules'
// own tables, and the switch-on periods' work file.
struct CountTables {
  PeriodTable* periods = nullptr;
  ChartTables* charts = nullptr;
  SwitchOnState* usage = nullptr;
};

inline constexpr std::size_t kCommandWidth = 49;

// The last counted record of a category, as the scan screen shows it: its
// command (characters 19-67).
struct CategoryRow {
  std::array<char, kCommandWidth> command{};
  std::uint8_t length = 0;
  bool used = false;  // a record of the category was counted
};

// A switch-on in range, with what the period before it needs.
struct SwitchOnMark {
  char record[10];
  char previous[16];  // the record read just before it, unless `before`
  std::uint8_t previousLength = 0;
  bool previousBefore = false;  // that record is before the count's first
  std::int64_t inUseBefore = 0;  // run seconds in range since the last mark
};

// The seconds of consecutive counted runs that fall into one period row
// (and one month row of the HTML report).
struct PeriodRun {
  int row = 0;
  int monthRow = 0;
  std::array<std::int64_t, kCategories + 1> seconds{};
  std::uint32_t filled = 0;  // bit c: category c got something
};

// The seconds of program runs of one day, for the HTML report's calendar.
struct DaySeconds {
  int index = -1;
  std::int64_t seconds = 0;
};

// Filled by Count and Merge only; read freely.
struct ScanCount {
  std::int64_t bytesRead = 0;
  std::array<std::int64_t, kCategories + 1> categorySeconds{};
  std::int64_t totalSeconds = 0;
  // Days in use, the first day in range counted as a new one; and as they
  // stood at the last counted program run (what the scan screen shows).
  std::int32_t days = 0;
  std::int32_t daysAtLastRun = 0;
  bool anyRun = false;
  bool anyInRange = false;
  char firstDay[6] = {};
  char lastDay[6] = {};
  int periodRow = 0;  // the rows of lastDay
  int monthRow = 0;
  // The date of the last record that had one.
  bool haveDate = false;
  char currentDate[6] = {};
  // The first characters of the last record, for a switch-on after it.
  bool anyRecord = false;
  char last[16] = {};
  std::size_t lastLength = 0;
  std::array<CategoryRow, kCategories + 1> rows{};
  // Empty in a count with tables.
  std::vector<PeriodRun> periodRuns;
  std::vector<DaySeconds> dayList;  // a change of day each, charts on
  std::vector<SwitchOnMark> switchOns;
  std::int64_t inUseTail = 0;  // run seconds in range since the last mark
  bool full = false;           // a list reached its limit
  CountTables tables;
};

// The tools one thread counts with: its classifier's memo and the search
// of a record too long to hold. Not to be copied (the pieces point at the
// stream).
struct Counter {
  const CountRules* rules = nullptr;
  RecordClassifier classifier;
  MatchStream stream;
  RecordPieces pieces{TakeMatchPiece, &stream};
  Counter() = default;
  Counter(const Counter&) = delete;
  Counter& operator=(const Counter&) = delete;
};

void StartCounter(Counter& c, const CountRules& rules);

// Counts one record read with c.pieces (bytes, date, category, period,
// switch-on). False when the count's lists are full: Merge it into the
// whole and ClearCount it before the next record.
bool Count(ScanCount& k, Counter& c, const LogRecord& rec);

// Adds `later`, the count of the records that follow those of `earlier`.
// A count with tables folds later's lists into them; one without keeps
// both counts' lists.
void Merge(ScanCount& earlier, const ScanCount& later);

// Empty again, as made, keeping its lists' memory and its tables.
void ClearCount(ScanCount& k);

// The totals the report's phases after the scan use.
struct RunTotals {
  std::array<std::int64_t, kCategories + 1> categorySeconds{};
  std::int64_t totalSeconds = 0;
  std::int32_t daysInUse = 0;
  std::string lastDay;  // date text of the last record in range
  std::int64_t bytesRead = 0;
  std::string currentDate;  // date text of the last record that had one
};

RunTotals TotalsOf(const ScanCount& k);

// The category of a run record: by the classifier, or for a record too long
// to hold by what the stream found in it. digitsRead: as for ClassifyRecord.
inline int CategoryOf(RecordClassifier& classifier, const MatchStream& stream,
                      const LogRecord& rec, bool digitsRead = false) {
  if (!IsLongRecord(rec))
    return ClassifyRecord(classifier, rec.text, digitsRead);
  const std::int32_t first = MatchStreamFirst(stream, rec.length);
  return first == kNoMatch
             ? 0
             : stream.matcher->entries[static_cast<std::size_t>(first)].category;
}

}  // namespace tmx
