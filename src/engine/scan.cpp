#include "engine/scan.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <vector>

#include "logdata/log_chunks.h"

namespace tmx {

namespace {

// A worker looks whether the scan was stopped, and the calling thread at
// its watch, once per this many records: often enough for Esc to be felt
// at once, rare enough to cost nothing per record.
constexpr unsigned kStopCheckMask = 255;
// The calling thread's own count is merged into the whole and shown once
// per this many records (the watch draws at most 18 times a second).
constexpr unsigned kProgressMask = 4095;
constexpr std::int64_t kNoEnd = std::numeric_limits<std::int64_t>::max();

// The calling thread's side of a scan: the whole count and the watch.
struct Watcher {
  const ScanWatch& watch;
  ScanCount& whole;
  bool stopped = false;

  bool ShouldStop() {
    if (!stopped && watch.shouldStop) stopped = watch.shouldStop(watch.context);
    return stopped;
  }
  void Progress() {
    if (watch.progress) watch.progress(watch.context, whole);
  }
  // After each chunk and while waiting for the workers.
  bool KeepGoing() {
    if (ShouldStop()) return false;
    Progress();
    return true;
  }
};

// What the calling thread counts itself, merged into the whole in pieces.
struct Here {
  Counter counter;
  ScanCount part;
};

// Reads on the calling thread from where `reader` stands to the first
// record that starts at a line start at or past `end`.
ChunkEnd CountHere(LogReader& reader, std::int64_t end, Here& here,
                   Watcher& watcher) {
  ChunkEnd result;
  unsigned counter = 0;
  while (!ChunkReadDone(reader, end)) {
    if ((++counter & kStopCheckMask) == 0) {
      if ((counter & kProgressMask) == 0) {
        Merge(watcher.whole, here.part);
        ClearCount(here.part);
        watcher.Progress();
      }
      if (watcher.ShouldStop()) {
        result.given = true;
        break;
      }
    }
    const LogRecord rec = reader.ReadLogRecord(&here.counter.pieces);
    if (!Count(here.part, here.counter, rec)) {
      Merge(watcher.whole, here.part);
      ClearCount(here.part);
    }
  }
  Merge(watcher.whole, here.part);
  ClearCount(here.part);
  result.stop = reader.LogOffset();
  result.atEnd = reader.LogAtEnd();
  return result;
}

struct Worker {
  Counter counter;
  LogReader reader;
};

// A chunk's count, as if nothing came before it. A worker writes its slot
// on every record: slots never share a cache line.
struct alignas(64) Slot {
  ScanCount count;
};

// Where the chunks are read from, for the workers and the calling thread.
struct ChunkSource {
  int fd = -1;
  std::int64_t length = 0;
  LogReaderOptions options;
};

// A worker's reading of a chunk from `start`; it gives up when its count
// is full before the chunk's end, or when the scan no longer needs it.
ChunkEnd CountChunk(Worker& w, ScanCount& k, const ChunkSource& from,
                    const ChunkSpan& span, std::int64_t start,
                    const std::atomic<bool>& stop) {
  ClearCount(k);
  w.reader.OpenLogRange(from.fd, start, from.length, span.end, from.options);
  ChunkEnd end;
  unsigned counter = 0;
  while (!ChunkReadDone(w.reader, span.end)) {
    if ((++counter & kStopCheckMask) == 0 &&
        stop.load(std::memory_order_relaxed)) {
      end.given = true;
      break;
    }
    const LogRecord rec = w.reader.ReadLogRecord(&w.counter.pieces);
    if (!Count(k, w.counter, rec) && !ChunkReadDone(w.reader, span.end)) {
      end.given = true;
      break;
    }
  }
  end.stop = w.reader.LogOffset();
  end.atEnd = w.reader.LogAtEnd();
  w.reader.CloseLog();
  return end;
}

ChunkSource SourceOf(const LogReader& opened, std::int64_t chunkBytes) {
  ChunkSource from;
  from.fd = opened.FileDescriptor();
  from.length = opened.LogLength();
  // A reader's buffer need not be much larger than a chunk.
  from.options.bufferBytes = static_cast<std::size_t>(std::clamp<std::int64_t>(
      chunkBytes, 64 * 1024, std::int64_t{1} << 20));
  return from;
}

ScanStop ScanWithWorkers(const LogReader& opened, const ScanJob& job,
                        Watcher& watcher, Here& here) {
  const int workers = std::max(1, job.workers);
  std::vector<std::unique_ptr<Worker>> pool;
  for (int w = 0; w < workers; ++w) pool.push_back(std::make_unique<Worker>());
  ChunkJobs jobs;
  jobs.workers = workers;
  // A chunk's count is small: slots enough that the workers never wait for
  // the calling thread.
  jobs.slotsPerWorker = 4;
  std::vector<Slot> slots(static_cast<std::size_t>(ChunkSlots(jobs)));
  const ChunkSource from = SourceOf(opened, job.chunkBytes);
  jobs.fd = from.fd;
  jobs.length = from.length;
  jobs.chunkBytes = job.chunkBytes;
  jobs.read = [&](int worker, int slot, const ChunkSpan& span,
                  std::int64_t start, const std::atomic<bool>& stop) {
    Worker& w = *pool[static_cast<std::size_t>(worker)];
    // Here, not before the workers start: each fills its own memory.
    if (w.counter.rules == nullptr) StartCounter(w.counter, *job.rules);
    return CountChunk(w, slots[static_cast<std::size_t>(slot)].count, from,
                      span, start, stop);
  };
  jobs.take = [&](int slot) {
    Merge(watcher.whole, slots[static_cast<std::size_t>(slot)].count);
  };
  jobs.keepGoing = [&] { return watcher.KeepGoing(); };
  // A wrong guess at a chunk's start, or a worker that gave up: the chunk
  // is read again here, from where it really starts.
  jobs.readHere = [&](const ChunkSpan& span, std::int64_t start) {
    if (here.counter.rules == nullptr) StartCounter(here.counter, *job.rules);
    LogReader reader;
    reader.OpenLogRange(from.fd, start, from.length, span.end, from.options);
    return CountHere(reader, span.end, here, watcher);
  };
  const ChunkRunEnd result = RunChunkJobs(jobs);
  return ScanStop{result.scanEnd, result.stopped};
}

}  // namespace

ScanStop ScanChunks(LogReader& opened, const ScanJob& job, ScanCount& whole) {
  Watcher watcher{job.watch, whole};
  Here here;
  if (job.workers > 1 && opened.IsRegularFile())
    return ScanWithWorkers(opened, job, watcher, here);
  // One chunk, the whole log, read as the calling thread reads a chunk.
  StartCounter(here.counter, *job.rules);
  const ChunkEnd end = CountHere(opened, kNoEnd, here, watcher);
  return ScanStop{end.stop, end.given};
}

}  // namespace tmx
