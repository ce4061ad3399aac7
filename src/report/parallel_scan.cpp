#include "report/parallel_scan.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "logdata/date_time.h"
#include "logdata/log_chunks.h"
#include "report/period_table.h"

namespace tmx {

namespace {

// A chunk whose results would need more than this gives up and is counted
// by the scanning thread instead, so memory stays small on any log.
constexpr std::size_t kMaxSwitchOns = 2048;
constexpr std::size_t kMaxPeriodRuns = 128;
constexpr std::size_t kMaxDays = 4096;
constexpr unsigned kStopCheckMask = 255;

// A switch-on in range, with what the scanning thread needs to follow it.
struct SwitchOnMark {
  char record[10];
  char previous[16];  // the record read just before it, if in the chunk
  std::uint8_t previousLength = 0;
  bool previousBefore = false;  // the record before it is in an earlier chunk
  std::int64_t inUseBefore =
      0;  // run seconds in range since the switch-on before
};

// The seconds of consecutive counted runs that fall into one period row.
struct PeriodRun {
  int row = 0;
  int monthRow = 0;  // of the HTML report's month table
  std::array<std::int64_t, kCategories + 1> seconds{};
  std::uint32_t filled = 0;  // bit c: category c got something
};

// The seconds of program runs of one day, for the HTML report's calendar.
struct DaySeconds {
  int index = -1;
  std::int64_t seconds = 0;
};

// What one chunk counted, as if nothing came before it. A worker writes
// its slot on every record: slots never share a cache line.
struct alignas(64) ChunkCounts {
  std::int64_t bytesRead = 0;
  char currentDate[6] = {};
  bool haveDate = false;
  char last[16] =
      {};  // the chunk's last record, for the next chunk's first switch-on
  std::size_t lastLength = 0;
  bool anyRecord = false;
  std::array<std::int64_t, kCategories + 1> categorySeconds{};
  std::int64_t totalSeconds = 0;
  // Days counted as if the day before the chunk were none.
  std::int32_t dayChanges = 0;
  std::int32_t daysAtLastRun = 0;
  bool anyRun = false;
  char firstDay[6] = {};
  char lastDay[6] = {};
  bool anyInRange = false;
  int periodRow = 0;
  int monthRow = 0;
  std::array<CategoryRow, kCategories + 1> rows{};
  std::vector<PeriodRun> periodRuns;
  std::vector<DaySeconds> days;  // one a change of day, with the charts on
  std::vector<SwitchOnMark> switchOns;
  std::int64_t inUseTail = 0;  // run seconds in range since the last switch-on

  void Clear() {
    std::vector<PeriodRun> runs = std::move(periodRuns);
    std::vector<SwitchOnMark> marks = std::move(switchOns);
    std::vector<DaySeconds> dayList = std::move(days);
    *this = ChunkCounts{};
    runs.clear();
    marks.clear();
    dayList.clear();
    periodRuns = std::move(runs);
    switchOns = std::move(marks);
    days = std::move(dayList);
  }
};

struct Worker {
  LogReader reader;
  RecordClassifier classifier;
  MatchStream stream;
  RecordPieces pieces{TakeMatchPiece, &stream};
};

// The worker's copy of CountRecord: the same steps, into the chunk's counts.
// False when the chunk's results grew too large to keep.
bool CountInChunk(const UsageRun& run, const DateRange& range, Worker& w,
                  ChunkCounts& k, const LogRecord& rec) {
  if (rec.text.size() > 5) {
    std::memcpy(k.currentDate, rec.text.data(), 6);
    k.haveDate = true;
  }
  RunDigits digits;
  const bool plain = ReadRunDigits(rec, digits);
  if (plain ? DateInRange(digits.date, range) : InRange(rec, range)) {
    if (!k.anyInRange || std::memcmp(k.lastDay, rec.text.data(), 6) != 0) {
      if (!k.anyInRange) std::memcpy(k.firstDay, rec.text.data(), 6);
      ++k.dayChanges;
      std::memcpy(k.lastDay, rec.text.data(), 6);
      k.anyInRange = true;
      const std::int32_t date = YmdToDateNumber(rec.text.substr(0, 6));
      k.periodRow = PeriodRow(run.periods, date);
      if (run.charts.on) {
        if (k.days.size() >= kMaxDays) return false;
        k.monthRow = PeriodRow(run.charts.months, date);
        k.days.push_back(DaySeconds{DayIndex(run.charts.days, date), 0});
      }
    }
    if (rec.text.size() > 10) {
      const std::int64_t elapsed = plain ? digits.elapsed : ElapsedSeconds(rec);
      k.totalSeconds += elapsed;
      const int c = CategoryOf(w.classifier, w.stream, rec, plain);
      k.categorySeconds[c] += elapsed;
      RememberCommand(k.rows[c], rec.text);
      k.daysAtLastRun = k.dayChanges;
      k.anyRun = true;
      if (k.periodRow != 0 || k.monthRow != 0) {
        if (k.periodRuns.empty() || k.periodRuns.back().row != k.periodRow ||
            k.periodRuns.back().monthRow != k.monthRow) {
          if (k.periodRuns.size() >= kMaxPeriodRuns) return false;
          k.periodRuns.emplace_back();
          k.periodRuns.back().row = k.periodRow;
          k.periodRuns.back().monthRow = k.monthRow;
        }
        PeriodRun& p = k.periodRuns.back();
        p.seconds[c] += elapsed;
        p.filled |= std::uint32_t{1} << c;
      }
      if (run.charts.on) k.days.back().seconds += elapsed;
      k.inUseTail += elapsed;
    } else {
      if (k.switchOns.size() >= kMaxSwitchOns) return false;
      SwitchOnMark& m = k.switchOns.emplace_back();
      std::memcpy(m.record, rec.text.data(), 10);
      m.previousBefore = !k.anyRecord;
      std::memcpy(m.previous, k.last, sizeof m.previous);
      m.previousLength = static_cast<std::uint8_t>(k.lastLength);
      m.inUseBefore = k.inUseTail;
      k.inUseTail = 0;
    }
  }
  k.lastLength = std::min<std::size_t>(rec.text.size(), 10);
  std::memcpy(k.last, rec.text.data(), sizeof k.last);
  k.anyRecord = true;
  return true;
}

// A chunk's counts added to the run, after everything before it.
void TakeCounts(UsageRun& run, ScanState& state, const ChunkCounts& k) {
  RunTotals& totals = run.totals;
  totals.bytesRead += k.bytesRead;
  if (k.haveDate) {
    std::memcpy(state.currentDate, k.currentDate, 6);
    state.currentDateLength = 6;
  }
  for (int c = 0; c <= kCategories; ++c) {
    totals.categorySeconds[c] += k.categorySeconds[c];
    if (k.rows[c].dirty) state.rows[c] = k.rows[c];
  }
  totals.totalSeconds += k.totalSeconds;
  // The chunk counted its first day as a change; it is none when the day
  // before the chunk was the same.
  const std::int32_t same = k.anyInRange && state.haveLastDay &&
                            std::memcmp(state.lastDay, k.firstDay, 6) == 0;
  const std::int32_t before = totals.daysInUse - same;
  if (k.anyRun) state.daysShown = before + k.daysAtLastRun;
  totals.daysInUse = before + k.dayChanges;
  if (k.anyInRange) {
    std::memcpy(state.lastDay, k.lastDay, 6);
    state.haveLastDay = true;
    state.periodRow = k.periodRow;
    state.monthRow = k.monthRow;
    if (!k.days.empty()) state.dayIndex = k.days.back().index;
  }
  for (const PeriodRun& p : k.periodRuns) {
    for (int c = 0; c <= kCategories; ++c) {
      if ((p.filled >> c & 1) == 0) continue;
      if (p.row != 0) {
        const std::size_t cell = run.periods.Cell(p.row, c + 1);
        run.periods.seconds[cell] += p.seconds[c];
        run.periods.filled[cell] = true;
      }
      AddToMonth(run.charts, p.monthRow, c, p.seconds[c]);
    }
  }
  for (const DaySeconds& d : k.days) {
    if (d.index < 0) continue;
    run.charts.days.used[static_cast<std::size_t>(d.index)] = true;
    AddToDay(run.charts, d.index, d.seconds);
  }
  for (const SwitchOnMark& m : k.switchOns) {
    AddInUse(run.usage, m.inUseBefore);
    const std::string_view previous =
        m.previousBefore
            ? std::string_view(state.previous, state.previousLength)
            : std::string_view(m.previous, m.previousLength);
    TrackSwitchOn(run.usage, std::string_view(m.record, 10), previous);
  }
  AddInUse(run.usage, k.inUseTail);
  if (k.anyRecord) {
    std::memcpy(state.previous, k.last, sizeof state.previous);
    state.previousLength = k.lastLength;
  }
}

}  // namespace

bool ScanInParallel(Screen& s, UsageRun& run, ScanState& state,
                    const LogReader& opened) {
  const int workers = std::max(1, run.threads);
  std::vector<std::unique_ptr<Worker>> pool;
  for (int w = 0; w < workers; ++w) {
    pool.push_back(std::make_unique<Worker>());
    StartMatchStream(pool.back()->stream, run.matches);
  }
  ChunkJobs jobs;
  jobs.workers = workers;
  // A chunk's counts are small: slots enough that the workers never wait
  // for the scanning thread.
  jobs.slotsPerWorker = 4;
  std::vector<ChunkCounts> slots(static_cast<std::size_t>(ChunkSlots(jobs)));
  const DateRange range = state.range;
  const int fd = opened.FileDescriptor();
  const std::int64_t length = opened.LogLength();
  // A reader's buffer need not be much larger than a chunk.
  LogReaderOptions options;
  options.bufferBytes = static_cast<std::size_t>(std::clamp<std::int64_t>(
      run.chunkBytes, 64 * 1024, std::int64_t{1} << 20));

  jobs.fd = fd;
  jobs.length = length;
  jobs.chunkBytes = run.chunkBytes;
  jobs.read = [&](int worker, int slot, const ChunkSpan& span,
                  std::int64_t start, const std::atomic<bool>& stop) {
    Worker& w = *pool[static_cast<std::size_t>(worker)];
    // Here, not before the workers start: each fills its own memory.
    if (w.classifier.table == nullptr)
      StartClassifier(w.classifier, run.matches);
    ChunkCounts& k = slots[static_cast<std::size_t>(slot)];
    k.Clear();
    w.reader.OpenLogRange(fd, start, length, span.end, options);
    ChunkEnd end;
    unsigned counter = 0;
    while (!ChunkReadDone(w.reader, span.end)) {
      if ((++counter & kStopCheckMask) == 0 &&
          stop.load(std::memory_order_relaxed)) {
        end.given = true;
        break;
      }
      const LogRecord rec = w.reader.ReadLogRecord(&w.pieces);
      k.bytesRead += rec.rawLength + 2;
      const bool kept = CountInChunk(run, range, w, k, rec);
      if (w.stream.position != 0) StartMatchStream(w.stream, run.matches);
      if (!kept) {
        end.given = true;
        break;
      }
    }
    end.stop = w.reader.LogOffset();
    end.atEnd = w.reader.LogAtEnd();
    w.reader.CloseLog();
    return end;
  };
  jobs.take = [&](int slot) {
    TakeCounts(run, state, slots[static_cast<std::size_t>(slot)]);
  };
  bool escaped = false;
  auto keepGoing = [&] {
    if (escaped) return false;
    if (PollKey(s) == KeyEsc) {
      escaped = true;
      return false;
    }
    const std::int64_t now = TickCount(s);
    if (now > run.progress.nextTick) ShowScanFigures(s, run, state, now);
    return true;
  };
  jobs.keepGoing = keepGoing;
  // The scanning thread's own reading, record by record as in one thread.
  jobs.readHere = [&](const ChunkSpan& span, std::int64_t start) {
    LogReader reader;
    reader.OpenLogRange(fd, start, length, span.end, options);
    ChunkEnd end;
    unsigned counter = 0;
    while (!ChunkReadDone(reader, span.end)) {
      if ((++counter & kStopCheckMask) == 0 && !keepGoing()) {
        end.given = true;
        break;
      }
      const LogRecord rec = reader.ReadLogRecord(&state.pieces);
      run.totals.bytesRead += rec.rawLength + 2;
      CountRecord(run, state, rec);
    }
    end.stop = reader.LogOffset();
    end.atEnd = reader.LogAtEnd();
    return end;
  };
  const ChunkRunEnd result = RunChunkJobs(jobs);
  run.scanEnd = result.scanEnd;
  return result.stopped;
}

}  // namespace tmx
