#include "logdata/log_chunks.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace tmx {

std::int64_t FindLineStart(int fd, std::int64_t from, std::int64_t to,
                           std::int64_t fileEnd) {
  if (from <= 0) return to > 0 ? 0 : -1;
  // Lines are short: the first piece almost always holds a line end.
  constexpr std::int64_t kPiece = 4096;
  std::array<char, kPiece + 1> buf;
  // Byte q-1 decides whether q is a line start, and a CR needs the byte
  // after it, so the pieces overlap by one byte.
  for (std::int64_t q = from - 1; q < to;) {
    std::int64_t want = std::min<std::int64_t>(kPiece + 1, fileEnd - q);
    if (want <= 0) return -1;
    ssize_t got;
    while ((got = ::pread(fd, buf.data(), static_cast<std::size_t>(want), q)) <
               0 &&
           errno == EINTR) {
    }
    if (got <= 0) return -1;
    const std::int64_t n = got;
    for (std::int64_t j = 0; j < n; ++j) {
      const char c = buf[static_cast<std::size_t>(j)];
      if (c != '\n' && c != '\r') continue;
      const std::int64_t p = q + j + 1;
      if (p >= to) return -1;
      if (c == '\r') {
        if (j + 1 >= n) break;  // the next piece starts at this CR
        if (buf[static_cast<std::size_t>(j + 1)] == '\n') continue;
      }
      if (p >= from) return p;
    }
    q += n > 1 ? n - 1 : 1;
  }
  return -1;
}

}  // namespace tmx

namespace tmx {

int ChunkSlots(const ChunkJobs& jobs) {
  return std::max(jobs.slotsPerWorker, 1) * (jobs.workers + 1);
}

namespace {

// What the workers and the calling thread share.
struct Shared {
  std::mutex lock;
  std::condition_variable changed;
  std::int64_t next = 0;      // next chunk to hand out
  std::int64_t combined = 0;  // chunks taken by the calling thread
  std::vector<std::int64_t>
      readyChunk;  // per slot: the chunk whose results it holds
  std::vector<std::int64_t>
      start;  // per slot: where its reading started (-1: none)
  std::vector<ChunkEnd> ends;
  std::atomic<bool> stop{false};
};

// How the file is cut: whole chunks, then, for the last `workers` chunks'
// worth of bytes, chunks a quarter the size, so that the workers run out
// of work at nearly the same moment.
struct ChunkPlan {
  std::int64_t big = 1, small = 1;
  std::int64_t headChunks = 0;  // chunks of `big` bytes before the tail
  std::int64_t chunks = 0;
  std::int64_t length = 0;
};

ChunkPlan PlanChunks(std::int64_t length, std::int64_t chunkBytes,
                     int workers) {
  ChunkPlan plan;
  plan.length = length;
  plan.big = std::max<std::int64_t>(chunkBytes, 1);
  plan.small = std::max<std::int64_t>(plan.big / 4, 1);
  const std::int64_t tail = std::min(length, workers * plan.big);
  plan.headChunks = (length - tail) / plan.big;
  const std::int64_t rest = length - plan.headChunks * plan.big;
  plan.chunks = plan.headChunks + (rest + plan.small - 1) / plan.small;
  return plan;
}

ChunkSpan SpanOf(const ChunkPlan& plan, std::int64_t i) {
  ChunkSpan span;
  span.index = i;
  if (i < plan.headChunks) {
    span.begin = i * plan.big;
    span.end = span.begin + plan.big;
  } else {
    span.begin =
        plan.headChunks * plan.big + (i - plan.headChunks) * plan.small;
    span.end = std::min(plan.length, span.begin + plan.small);
  }
  return span;
}

void Work(const ChunkJobs& jobs, const ChunkPlan& plan, Shared& sh, int worker,
          int slots) {
  const std::int64_t chunks = plan.chunks;
  for (;;) {
    std::int64_t i;
    {
      std::unique_lock<std::mutex> hold(sh.lock);
      sh.changed.wait(hold, [&] {
        return sh.stop.load() || sh.next >= chunks ||
               sh.next < sh.combined + slots;
      });
      if (sh.stop.load() || sh.next >= chunks) return;
      i = sh.next++;
    }
    const int slot = static_cast<int>(i % slots);
    const ChunkSpan span = SpanOf(plan, i);
    const std::int64_t start =
        i == 0 ? 0 : FindLineStart(jobs.fd, span.begin, span.end, jobs.length);
    ChunkEnd end;
    if (start >= 0) end = jobs.read(worker, slot, span, start, sh.stop);
    {
      std::lock_guard<std::mutex> hold(sh.lock);
      sh.start[slot] = start;
      sh.ends[slot] = end;
      sh.readyChunk[slot] = i;
    }
    sh.changed.notify_all();
  }
}

// The calling thread's wait for chunk i's results in `slot`; false when
// keepGoing said stop meanwhile.
bool WaitForChunk(const ChunkJobs& jobs, Shared& sh, std::int64_t i, int slot,
                  std::int64_t& start, ChunkEnd& end) {
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(sh.lock);
      sh.changed.wait_for(hold, std::chrono::milliseconds(5),
                          [&] { return sh.readyChunk[slot] == i; });
      if (sh.readyChunk[slot] == i) {
        start = sh.start[slot];
        end = sh.ends[slot];
        return true;
      }
    }
    if (!jobs.keepGoing()) return false;
  }
}

// Takes chunk i in log order, or reads it here when the worker's guess at
// its start was wrong or it gave up. `at` is where the next item really
// starts; true when the data ended.
bool CombineChunk(const ChunkJobs& jobs, const ChunkSpan& span, int slot,
                  std::int64_t start, ChunkEnd end, std::int64_t& at,
                  ChunkRunEnd& result) {
  if (at >= span.end) return false;  // an item that began earlier covers it
  if (start == at && !end.given) {
    jobs.take(slot);
  } else {
    end = jobs.readHere(span, at);
    if (end.given) result.stopped = true;
  }
  at = end.stop;
  return end.atEnd;
}

void StopWorkers(Shared& sh, std::vector<std::thread>& threads) {
  {
    std::lock_guard<std::mutex> hold(sh.lock);  // so no worker misses it
    sh.stop.store(true);
  }
  sh.changed.notify_all();
  for (std::thread& t : threads) t.join();
}

}  // namespace

ChunkRunEnd RunChunkJobs(const ChunkJobs& jobs) {
  const ChunkPlan plan = PlanChunks(jobs.length, jobs.chunkBytes, jobs.workers);
  const int slots = ChunkSlots(jobs);
  Shared sh;
  sh.readyChunk.assign(static_cast<std::size_t>(slots), -1);
  sh.start.assign(static_cast<std::size_t>(slots), -1);
  sh.ends.assign(static_cast<std::size_t>(slots), ChunkEnd{});
  std::vector<std::thread> threads;
  for (int w = 0; w < jobs.workers; ++w) {
    threads.emplace_back(Work, std::cref(jobs), std::cref(plan), std::ref(sh),
                         w, slots);
  }
  ChunkRunEnd result;
  std::int64_t at = 0;
  bool finished = false;
  for (std::int64_t i = 0; i < plan.chunks && !finished && !result.stopped;
       ++i) {
    const int slot = static_cast<int>(i % slots);
    std::int64_t start;
    ChunkEnd end;
    if (!WaitForChunk(jobs, sh, i, slot, start, end)) {
      result.stopped = true;
      break;
    }
    finished = CombineChunk(jobs, SpanOf(plan, i), slot, start, end, at,
                            result);
    {
      std::lock_guard<std::mutex> hold(sh.lock);
      sh.combined = i + 1;
    }
    sh.changed.notify_all();
    if (!result.stopped && !finished && !jobs.keepGoing())
      result.stopped = true;
  }
  StopWorkers(sh, threads);
  result.scanEnd = at;
  return result;
}

}  // namespace tmx
