#include "engine/scan.h"

namespace tmx {

namespace scan_loop {

ChunkSource SourceOf(const LogReader& opened, std::int64_t chunkBytes) {
  ChunkSource from;
  from.fd = opened.FileDescriptor();
  from.length = opened.LogLength();
  // A reader's buffer need not be much larger than a chunk.
  from.options.bufferBytes = static_cast<std::size_t>(std::clamp<std::int64_t>(
      chunkBytes, 64 * 1024, std::int64_t{1} << 20));
  return from;
}

}  // namespace scan_loop

namespace {

// The calling thread's own count is merged into the whole and shown once
// per this many of its records (the watch draws at most 18 times a second).
constexpr unsigned kProgressRecords = 4096;

// A chunk's count, as if nothing came before it. A worker writes its slot
// on every record: slots never share a cache line.
struct alignas(64) Slot {
  ScanCount count;
};

// The usage report's count as the scan loop's visitor.
struct CountVisit {
  const ScanJob& job;
  ScanCount& whole;
  // A counter a reader, the last for the calling thread.
  std::vector<std::unique_ptr<Counter>> counters;
  std::vector<Slot> slots;
  // What the calling thread counts itself, merged into the whole in pieces.
  ScanCount here;
  unsigned hereRecords = 0;
  bool stopped = false;

  void Prepare(int workers, int slotCount) {
    for (int r = 0; r <= workers; ++r)
      counters.push_back(std::make_unique<Counter>());
    slots.resize(static_cast<std::size_t>(slotCount));
  }
  const RecordPieces* Pieces(int reader) {
    Counter& c = *counters[static_cast<std::size_t>(reader)];
    // Here, on the reader's own thread: each fills its own memory.
    if (c.rules == nullptr) StartCounter(c, *job.rules);
    return &c.pieces;
  }
  void StartChunk(int, int slot) {
    ClearCount(slots[static_cast<std::size_t>(slot)].count);
  }
  bool Record(int reader, int slot, const LogRecord& rec, std::int64_t) {
    Counter& c = *counters[static_cast<std::size_t>(reader)];
    if (slot >= 0) return Count(slots[static_cast<std::size_t>(slot)].count, c, rec);
    ++hereRecords;
    if (!Count(here, c, rec)) HereDone();
    return true;
  }
  void Take(int slot) {
    Merge(whole, slots[static_cast<std::size_t>(slot)].count);
  }
  void HereDone() {
    Merge(whole, here);
    ClearCount(here);
    hereRecords = 0;
  }
  bool KeepGoing() {
    const ScanWatch& watch = job.watch;
    if (!stopped && watch.shouldStop) stopped = watch.shouldStop(watch.context);
    if (stopped) return false;
    if (hereRecords == 0 || hereRecords >= kProgressRecords) {
      HereDone();
      if (watch.progress) watch.progress(watch.context, whole);
    }
    return true;
  }
};

}  // namespace

ScanStop ScanChunks(LogReader& opened, const ScanJob& job, ScanCount& whole) {
  CountVisit visit{job, whole, {}, {}, {}, 0, false};
  ChunkReading how;
  how.workers = job.workers;
  how.chunkBytes = job.chunkBytes;
  // A chunk's count is small: slots enough that the workers never wait for
  // the calling thread.
  how.slotsPerWorker = 4;
  return VisitChunks(opened, how, visit);
}

}  // namespace tmx
