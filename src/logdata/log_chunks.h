// Reading one log file with several threads. The file is cut into chunks;
// each worker reads its chunk from the first line start in it (on the guess
// that no quoted item runs over that line end) to the first line start at or
// past the chunk's end, where an item starts for sure when the guess held.
// The calling thread takes the chunks' results in log order: a chunk whose
// first line start is where the chunk before really ended is taken as it is;
// otherwise (a quoted item ran over the edge, or the worker gave up) the
// calling thread reads that chunk again itself from the true place. So the
// result is that of one reader, item for item.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "logdata/log_reader.h"

namespace tmx {

// The first line start p with from <= p < to: byte p-1 is an LF, or a CR
// that no LF follows. 0 is a line start. -1 when there is none. fileEnd is
// the length read of the file; to must not exceed it.
std::int64_t FindLineStart(int fd, std::int64_t from, std::int64_t to,
                           std::int64_t fileEnd);

// Where a chunk's reader stops: at the end of the data, or at an item that
// starts at a line start at or past `end`.
inline bool ChunkReadDone(const LogReader& reader, std::int64_t end) {
  return reader.LogAtEnd() ||
         (reader.LogOffset() >= end && reader.AtLineStart());
}

struct ChunkSpan {
  std::int64_t index = 0;
  std::int64_t begin = 0;  // the chunk's bytes are begin..end-1
  std::int64_t end = 0;
};

// Where a reading of a chunk ended.
struct ChunkEnd {
  std::int64_t stop = 0;  // offset of the next item
  bool atEnd = false;     // the data ended (end of file or Ctrl-Z)
  bool given =
      false;  // read only part: the worker gave up (Esc, or too much to keep)
};

struct ChunkJobs {
  int fd = -1;
  std::int64_t length = 0;  // bytes to read
  std::int64_t chunkBytes = 4 << 20;
  int workers = 2;
  int slotsPerWorker = 2;
  // Workers: reads the chunk from `start` (its first line start) with the
  // reader of `worker`, keeping the results in `slot`. `stop` is set when
  // the calling thread no longer needs them.
  std::function<ChunkEnd(int worker, int slot, const ChunkSpan& span,
                         std::int64_t start, const std::atomic<bool>& stop)>
      read;
  // Calling thread, in log order: take the results of `slot`.
  std::function<void(int slot)> take;
  // Calling thread: read the chunk from `start` itself (a wrong guess, or a
  // worker that gave up).
  std::function<ChunkEnd(const ChunkSpan& span, std::int64_t start)> readHere;
  // Calling thread, after each chunk and while it waits (every few ms):
  // false stops the reading (Esc).
  std::function<bool()> keepGoing;
};

// Result slots the callbacks must provide (numbered 0..count-1), from
// jobs.workers and jobs.slotsPerWorker. More slots let the workers run further ahead of the
// calling thread, which is one thread more than there are cores and may be
// scheduled late; each slot costs what the results of one chunk take.
int ChunkSlots(const ChunkJobs& jobs);

struct ChunkRunEnd {
  std::int64_t scanEnd = 0;  // end of the last item taken
  bool stopped = false;      // keepGoing said stop
};

ChunkRunEnd RunChunkJobs(const ChunkJobs& jobs);

}  // namespace tmx
