/*
 * Turns log records into running figures and joins the figures of neighbouring stretches.
 * StartCounter readies a thread's tools, then Count takes the records one by one: a change of date
 * goes through StartDay, which sets the rows CountRun adds to, and a short record goes to
 * MarkSwitchOn. When Count returns false, the count has to be merged into the whole and cleared.
 * Merge needs the stretches in log order, because it settles a shared day, the record before a
 * switch-on and the open run seconds from the edges of both counts. TotalsOf copies out the sums.
 */
#include "engine/count.h"

#include "logdata/date_time.h"

namespace tmx {

namespace {

// A count whose lists would grow past these says it is full, so that it is
// merged away before it takes more memory on any log.
constexpr std::size_t kMaxSwitchOns = 2048;
constexpr std::size_t kMaxPeriodRuns = 128;
constexpr std::size_t kMaxDays = 4096;

bool ChartsOn(const CountRules& rules) {
  return rules.charts != nullptr && rules.charts->on;
}

// Keeps the record's command (characters 19-67) as the row's command. The
// text of a run record is longer than 10 characters, so its padding covers
// the whole width after character 18.
void RememberCommand(CategoryRow& row, std::string_view text) {
  static_assert(kCommandStart + kCommandWidth <= 11 + kRecordPadding);
  std::memcpy(row.command.data(), text.data() + kCommandStart, kCommandWidth);
  // The inner min keeps the unsigned subtraction from wrapping. With the command at offset 18, a
  // text of 11 characters gives length 0, one of 30 gives 12, and one of 80 is cut to 49.
  row.length = static_cast<std::uint8_t>(std::min<std::size_t>(
      text.size() - std::min(text.size(), kCommandStart), kCommandWidth));
  row.used = true;
}

// A record in range on another day than the record in range before it:
// the one place the scan finds the rows a date's runs go to.
void StartDay(ScanCount& k, const CountRules& rules, std::string_view day) {
  if (!k.anyInRange) std::memcpy(k.firstDay, day.data(), 6);
  // Counts changes of date, not distinct dates: records dated A, B, A give 3.
  ++k.days;
  std::memcpy(k.lastDay, day.data(), 6);
  k.anyInRange = true;
  const std::int32_t date = YmdToDateNumber(day);
  k.periodRow = rules.periods ? PeriodRow(*rules.periods, date) : 0;
  if (ChartsOn(rules)) {
    k.monthRow = PeriodRow(rules.charts->months, date);
    // An entry is made even for index -1, since CountRun adds to the last entry and AppendLists
    // joins the two entries at a cut.
    k.dayList.push_back(DaySeconds{DayIndex(rules.charts->days, date), 0});
    if (k.dayList.size() >= kMaxDays) k.full = true;
  }
}

void AddToPeriodRun(ScanCount& k, int c, std::int64_t elapsed) {
  if (k.periodRuns.empty() || k.periodRuns.back().row != k.periodRow ||
      k.periodRuns.back().monthRow != k.monthRow) {
    PeriodRun& p = k.periodRuns.emplace_back();
    p.row = k.periodRow;
    p.monthRow = k.monthRow;
    if (k.periodRuns.size() >= kMaxPeriodRuns) k.full = true;
  }
  PeriodRun& p = k.periodRuns.back();
  p.seconds[c] += elapsed;
  // The bit is set for a run of 0 seconds too, so its cell is still marked as filled.
  p.filled |= std::uint32_t{1} << c;
}

// Needs StartDay to have run for the record's date: the rows must be that date's, and with charts
// on dayList must have an entry.
void CountRun(ScanCount& k, bool charts, int c, std::int64_t elapsed,
              std::string_view text) {
  k.totalSeconds += elapsed;
  k.categorySeconds[c] += elapsed;
  RememberCommand(k.rows[c], text);
  k.daysAtLastRun = k.days;
  k.anyRun = true;
  if (k.periodRow != 0 || k.monthRow != 0) AddToPeriodRun(k, c, elapsed);
  if (charts) k.dayList.back().seconds += elapsed;
  k.inUseTail += elapsed;
}

// Has to run before Count replaces k.last with this record. The mark takes the open run seconds
// and the tail starts anew: runs of 100 and 50 seconds give inUseBefore 150 and leave the tail at
// 0.
void MarkSwitchOn(ScanCount& k, std::string_view text) {
  SwitchOnMark& m = k.switchOns.emplace_back();
  std::memcpy(m.record, text.data(), 10);
  m.previousBefore = !k.anyRecord;
  std::memcpy(m.previous, k.last, sizeof m.previous);
  m.previousLength = static_cast<std::uint8_t>(k.lastLength);
  m.inUseBefore = k.inUseTail;
  k.inUseTail = 0;
  if (k.switchOns.size() >= kMaxSwitchOns) k.full = true;
}

// One table is enough for Merge to fold instead of append; a list whose own table is null is then
// dropped.
bool HasTables(const ScanCount& k) {
  return k.tables.periods || k.tables.charts || k.tables.usage;
}

// Days in use over the cut: later counted its first day as a new one,
// which it is not when earlier's last day in range was the same. True then.
bool MergeDays(ScanCount& e, const ScanCount& l) {
  // Compared before lastDay is overwritten below. If earlier has 3 days and later has 2, the first
  // of them shared, `before` is 2 and the sum is 4.
  const bool same = l.anyInRange && e.anyInRange &&
                    std::memcmp(e.lastDay, l.firstDay, 6) == 0;
  const std::int32_t before = e.days - (same ? 1 : 0);
  if (l.anyRun) {
    e.daysAtLastRun = before + l.daysAtLastRun;
    e.anyRun = true;
  }
  e.days = before + l.days;
  if (l.anyInRange) {
    if (!e.anyInRange) std::memcpy(e.firstDay, l.firstDay, 6);
    std::memcpy(e.lastDay, l.lastDay, 6);
    // The rows travel with lastDay, because Count does not call StartDay again while the date
    // stays the same.
    e.periodRow = l.periodRow;
    e.monthRow = l.monthRow;
    e.anyInRange = true;
  }
  return same;
}

void FoldPeriodRuns(const CountTables& t, const std::vector<PeriodRun>& runs) {
  for (const PeriodRun& p : runs) {
    for (int c = 0; c <= kCategories; ++c) {
      if ((p.filled >> c & 1) == 0) continue;
      if (p.row != 0 && t.periods) {
        const std::size_t cell = t.periods->Cell(p.row, c + 1);
        t.periods->seconds[cell] += p.seconds[c];
        t.periods->filled[cell] = true;
      }
      if (t.charts) AddToMonth(*t.charts, p.monthRow, c, p.seconds[c]);
    }
  }
}

void FoldDays(const CountTables& t, const std::vector<DaySeconds>& days) {
  if (!t.charts) return;
  for (const DaySeconds& d : days) {
    if (d.index < 0) continue;
    // A day with switch-ons but no runs is marked as used as well, with 0 seconds added.
    t.charts->days.used[static_cast<std::size_t>(d.index)] = true;
    AddToDay(*t.charts, d.index, d.seconds);
  }
}

// Uses e.last as it stood before the cut, so Merge may replace it only afterwards. Run seconds are
// added ahead of the switch-on that follows them, and those after the last mark stay open for the
// next merge.
void FoldSwitchOns(ScanCount& e, const ScanCount& l) {
  if (!e.tables.usage) return;
  SwitchOnState& usage = *e.tables.usage;
  for (const SwitchOnMark& m : l.switchOns) {
    AddInUse(usage, m.inUseBefore);
    const std::string_view previous =
        m.previousBefore ? std::string_view(e.last, e.lastLength)
                         : std::string_view(m.previous, m.previousLength);
    TrackSwitchOn(usage, std::string_view(m.record, 10), previous);
  }
  AddInUse(usage, l.inUseTail);
}

// Without tables: later's lists after earlier's, the edges settled.
void AppendLists(ScanCount& e, const ScanCount& l, bool sameDay) {
  // Runs on both sides of the cut that share both rows become one entry, as if they had been
  // counted without a cut.
  auto run = l.periodRuns.begin();
  if (run != l.periodRuns.end() && !e.periodRuns.empty() &&
      e.periodRuns.back().row == run->row &&
      e.periodRuns.back().monthRow == run->monthRow) {
    PeriodRun& p = e.periodRuns.back();
    for (int c = 0; c <= kCategories; ++c) p.seconds[c] += run->seconds[c];
    p.filled |= run->filled;
    ++run;
  }
  e.periodRuns.insert(e.periodRuns.end(), run, l.periodRuns.end());
  auto day = l.dayList.begin();
  if (sameDay && day != l.dayList.end() && !e.dayList.empty()) {
    e.dayList.back().seconds += day->seconds;
    ++day;
  }
  e.dayList.insert(e.dayList.end(), day, l.dayList.end());
  for (std::size_t i = 0; i < l.switchOns.size(); ++i) {
    SwitchOnMark m = l.switchOns[i];
    // Only later's first mark has its period begin in earlier.
    if (i == 0) m.inUseBefore += e.inUseTail;
    // If earlier has no records either, the mark stays open for a later Merge to settle.
    if (m.previousBefore && e.anyRecord) {
      std::memcpy(m.previous, e.last, sizeof m.previous);
      m.previousLength = static_cast<std::uint8_t>(e.lastLength);
      m.previousBefore = false;
    }
    e.switchOns.push_back(m);
  }
  // Set after the loop, which still needs the old tail. With a tail of 40 and no marks in later, a
  // later tail of 25 gives 65; with marks, the 40 has gone to the first mark and 25 remains.
  e.inUseTail =
      l.switchOns.empty() ? e.inUseTail + l.inUseTail : l.inUseTail;
  e.full = e.full || l.full;
}

}  // namespace

// The rules are kept by pointer and must outlive the counter; their `matches` must be set.
void StartCounter(Counter& c, const CountRules& rules) {
  c.rules = &rules;
  StartClassifier(c.classifier, *rules.matches);
  StartMatchStream(c.stream, *rules.matches);
}

bool Count(ScanCount& k, Counter& c, const LogRecord& rec) {
  const CountRules& rules = *c.rules;
  k.bytesRead += rec.rawLength + 2;
  if (rec.text.size() > 5) {
    std::memcpy(k.currentDate, rec.text.data(), 6);
    k.haveDate = true;
  }
  RunDigits digits;
  // When the digits read plainly, date and elapsed time come from them; otherwise InRange and
  // ElapsedSeconds work from the record itself.
  const bool plain = ReadRunDigits(rec, digits);
  if (plain ? DateInRange(digits.date, rules.range)
            : InRange(rec, rules.range)) {
    if (!k.anyInRange || std::memcmp(k.lastDay, rec.text.data(), 6) != 0)
      StartDay(k, rules, rec.text.substr(0, 6));
    if (rec.text.size() > 10) {
      const std::int64_t elapsed = plain ? digits.elapsed : ElapsedSeconds(rec);
      const int category = CategoryOf(c.classifier, c.stream, rec, plain);
      CountRun(k, ChartsOn(rules), category, elapsed, rec.text);
    } else {
      MarkSwitchOn(k, rec.text);
    }
  }
  // Whole, with the record's padding: the first ten characters are kept.
  k.lastLength = std::min<std::size_t>(rec.text.size(), 10);
  std::memcpy(k.last, rec.text.data(), sizeof k.last);
  k.anyRecord = true;
  // Only after CategoryOf has read what the stream found; the next record must start with an empty
  // search.
  if (c.stream.position != 0) StartMatchStream(c.stream, *rules.matches);
  // The record that filled a list is already counted in full, so it must not be counted again
  // after the merge.
  return !k.full;
}

void Merge(ScanCount& e, const ScanCount& l) {
  e.bytesRead += l.bytesRead;
  if (l.haveDate) {
    std::memcpy(e.currentDate, l.currentDate, 6);
    e.haveDate = true;
  }
  for (int c = 0; c <= kCategories; ++c) {
    e.categorySeconds[c] += l.categorySeconds[c];
    // Later's row wins because its records come after earlier's.
    if (l.rows[c].used) e.rows[c] = l.rows[c];
  }
  e.totalSeconds += l.totalSeconds;
  const bool sameDay = MergeDays(e, l);
  if (HasTables(e)) {
    FoldPeriodRuns(e.tables, l.periodRuns);
    FoldDays(e.tables, l.dayList);
    FoldSwitchOns(e, l);
  } else {
    AppendLists(e, l, sameDay);
  }
  // Kept last: the folding and appending above still need earlier's own last record.
  if (l.anyRecord) {
    std::memcpy(e.last, l.last, sizeof e.last);
    e.lastLength = l.lastLength;
    e.anyRecord = true;
  }
}

void ClearCount(ScanCount& k) {
  std::vector<PeriodRun> runs = std::move(k.periodRuns);
  std::vector<DaySeconds> days = std::move(k.dayList);
  std::vector<SwitchOnMark> marks = std::move(k.switchOns);
  const CountTables tables = k.tables;
  // The lists were moved out first, since this assignment would drop their memory. It also resets
  // `full`, so counting can go on.
  k = ScanCount{};
  runs.clear();
  days.clear();
  marks.clear();
  k.periodRuns = std::move(runs);
  k.dayList = std::move(days);
  k.switchOns = std::move(marks);
  k.tables = tables;
}

RunTotals TotalsOf(const ScanCount& k) {
  RunTotals t;
  t.categorySeconds = k.categorySeconds;
  t.totalSeconds = k.totalSeconds;
  t.daysInUse = k.days;
  if (k.anyInRange) t.lastDay.assign(k.lastDay, 6);
  t.bytesRead = k.bytesRead;
  if (k.haveDate) t.currentDate.assign(k.currentDate, 6);
  return t;
}

}  // namespace tmx
