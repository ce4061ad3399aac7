// One scan loop over the chunks of an opened log. A regular file with more
// than one worker is cut into chunks that the workers read at once, each
// chunk's results taken in log order (logdata/log_chunks); otherwise the
// log is one chunk, read on the calling thread. What is done with each
// record is the caller's: VisitChunks hands every record to a visitor
// whose members it calls directly (nothing per record through a pointer);
// ScanChunks is the usage report's count on it (engine/count.h), whose
// figures are the same whatever the number of workers.
//
// Whoever started the scan follows it through a ScanWatch: called on the
// calling thread only, every few hundred records, after each chunk and
// while the calling thread waits for the workers, never per record. The
// scan itself never draws, prints or reads a key.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/count.h"
#include "logdata/log_chunks.h"
#include "logdata/log_reader.h"

namespace tmx {

struct ScanWatch {
  void* context = nullptr;
  // True stops the scan on a whole record (Esc); null: never.
  bool (*shouldStop)(void* context) = nullptr;
  // The whole count so far; null: not wanted.
  void (*progress)(void* context, const ScanCount& soFar) = nullptr;
};

struct ScanJob {
  const CountRules* rules = nullptr;
  int workers = 1;  // 1: the log is read on the calling thread
  std::int64_t chunkBytes = std::int64_t{4} << 20;  // what a worker takes
  ScanWatch watch;
};

struct ScanStop {
  std::int64_t end = 0;  // the end of the last record counted
  bool stopped = false;  // shouldStop ended it before the log's end
};

struct ChunkReading {
  int workers = 1;  // 1: the log is read on the calling thread
  std::int64_t chunkBytes = std::int64_t{4} << 20;  // what a worker takes
  int slotsPerWorker = 4;  // results a worker may run ahead by (ChunkSlots)
};

// Hands every record of the log `opened` holds (a new reader: from its
// start) to `visit`, a struct with these members, all called directly:
//   void Prepare(int workers, int slots);   calling thread, first: the
//       workers' readers are 0..workers-1, the calling thread is `workers`;
//       results go into slots 0..slots-1
//   const RecordPieces* Pieces(int reader); where a long record's bytes go
//   void StartChunk(int reader, int slot);  a worker begins a chunk
//   bool Record(int reader, int slot, const LogRecord& rec, std::int64_t at);
//       `at`: the offset of the record's item. A worker's slot: false when
//       it can keep no more (the chunk is then read again on the calling
//       thread, unless it ended there). On the calling thread (slot -1, in
//       log order): false stops the scan before the next record
//   void Take(int slot);                    calling thread, in log order
//   void HereDone();                        calling thread: a stretch of its
//       own reading (slot -1) ended
//   bool KeepGoing();                       calling thread: every 256
//       records of its own reading, after each chunk, while it waits for
//       the workers; false stops the scan
// With workers <= 1, or a log that is not a regular file: Prepare(0, 0) and
// the whole log read on the calling thread.
template <class Visit>
ScanStop VisitChunks(LogReader& opened, const ChunkReading& how, Visit& visit);

// Counts the log `opened` holds, from where it stands (a new reader: the
// start), into `whole`, which should have its tables. After a stop the
// count is exactly that of the log up to `end`.
ScanStop ScanChunks(LogReader& opened, const ScanJob& job, ScanCount& whole);

// The parts of VisitChunks.
namespace scan_loop {

inline constexpr unsigned kCheckMask = 255;  // records between looks
inline constexpr std::int64_t kNoEnd = std::numeric_limits<std::int64_t>::max();

// Where the chunks are read from, for the workers and the calling thread.
struct ChunkSource {
  int fd = -1;
  std::int64_t length = 0;
  LogReaderOptions options;
};
ChunkSource SourceOf(const LogReader& opened, std::int64_t chunkBytes);

// Reads from where `reader` stands to the first item that starts at a line
// start at or past `end`. A worker (stop given) looks at stop, the calling
// thread at KeepGoing.
template <class Visit>
ChunkEnd ReadStretch(Visit& visit, LogReader& reader, std::int64_t end,
                     int who, int slot, const std::atomic<bool>* stop) {
  ChunkEnd result;
  const RecordPieces* pieces = visit.Pieces(who);
  unsigned counter = 0;
  while (!ChunkReadDone(reader, end)) {
    if ((++counter & kCheckMask) == 0 &&
        (stop ? stop->load(std::memory_order_relaxed) : !visit.KeepGoing())) {
      result.given = true;
      break;
    }
    const std::int64_t at = reader.LogOffset();
    const LogRecord rec = reader.ReadLogRecord(pieces);
    if (!visit.Record(who, slot, rec, at)) {
      result.given = slot < 0 || !ChunkReadDone(reader, end);
      break;
    }
  }
  result.stop = reader.LogOffset();
  result.atEnd = reader.LogAtEnd();
  return result;
}

template <class Visit>
ScanStop VisitWithWorkers(const LogReader& opened, const ChunkReading& how,
                          Visit& visit) {
  ChunkJobs jobs;
  jobs.workers = how.workers;
  jobs.slotsPerWorker = how.slotsPerWorker;
  visit.Prepare(how.workers, ChunkSlots(jobs));
  std::vector<std::unique_ptr<LogReader>> readers;
  for (int w = 0; w < how.workers; ++w)
    readers.push_back(std::make_unique<LogReader>());
  const ChunkSource from = SourceOf(opened, how.chunkBytes);
  jobs.fd = from.fd;
  jobs.length = from.length;
  jobs.chunkBytes = how.chunkBytes;
  jobs.read = [&](int worker, int slot, const ChunkSpan& span,
                  std::int64_t start, const std::atomic<bool>& stop) {
    LogReader& reader = *readers[static_cast<std::size_t>(worker)];
    reader.OpenLogRange(from.fd, start, from.length, span.end, from.options);
    visit.StartChunk(worker, slot);
    const ChunkEnd end =
        ReadStretch(visit, reader, span.end, worker, slot, &stop);
    reader.CloseLog();
    return end;
  };
  jobs.take = [&](int slot) { visit.Take(slot); };
  jobs.keepGoing = [&] { return visit.KeepGoing(); };
  // A wrong guess at a chunk's start, or a worker that gave up: the chunk
  // is read again here, from where it really starts.
  jobs.readHere = [&](const ChunkSpan& span, std::int64_t start) {
    LogReader reader;
    reader.OpenLogRange(from.fd, start, from.length, span.end, from.options);
    const ChunkEnd end =
        ReadStretch(visit, reader, span.end, how.workers, -1, nullptr);
    visit.HereDone();
    return end;
  };
  const ChunkRunEnd result = RunChunkJobs(jobs);
  return ScanStop{result.scanEnd, result.stopped};
}

}  // namespace scan_loop

template <class Visit>
ScanStop VisitChunks(LogReader& opened, const ChunkReading& how, Visit& visit) {
  if (how.workers > 1 && opened.IsRegularFile())
    return scan_loop::VisitWithWorkers(opened, how, visit);
  visit.Prepare(0, 0);
  const ChunkEnd end =
      scan_loop::ReadStretch(visit, opened, scan_loop::kNoEnd, 0, -1, nullptr);
  visit.HereDone();
  return ScanStop{end.stop, end.given};
}

}  // namespace tmx
