// One scan loop over the chunks of an opened log, counting every record
// into one count (engine/count.h). A regular file with more than one
// worker is cut into chunks that the workers count at once, each chunk's
// count merged into the whole in log order (logdata/log_chunks); otherwise
// the log is one chunk, read on the calling thread. The figures are the
// same either way, whatever the number of workers.
//
// Whoever started the scan follows it through a ScanWatch: called on the
// calling thread only, every few hundred records, after each chunk and
// while the calling thread waits for the workers, never per record. The
// scan itself never draws, prints or reads a key.
#pragma once

#include <cstdint>

#include "engine/count.h"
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

// Counts the log `opened` holds, from where it stands (a new reader: the
// start), into `whole`, which should have its tables. After a stop the
// count is exactly that of the log up to `end`.
ScanStop ScanChunks(LogReader& opened, const ScanJob& job, ScanCount& whole);

}  // namespace tmx
