// The one scan loop with the usage report's count: whatever the number of
// workers and the size of the chunks, the count is that of the log counted
// whole; a stop leaves exactly the count of the log up to where the scan
// says it stopped; the watch sees the count grow.
#include "engine/scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/count_fixture.h"
#include "support/test_support.h"

namespace tmx {
namespace {

using test::CountText;
using test::Figures;
using test::MakeSetup;
using test::Whole;

// The fixture, then four weeks of ordinary days, so that the calling
// thread looks at its watch while it reads.
std::string LongLog() {
  std::string log = test::LogOf(test::Records());
  for (int day = 1; day <= 28; ++day) {
    const std::string date = "9103" + test::Digits(day, 2);
    log += date + "0800\r\n";
    // A quoted item over a line end: a worker's guess at a chunk's first
    // record can be wrong, and the calling thread reads that chunk itself.
    log += "\"" + date + "0830000100  WP A,B\r\nREPORT\"\r\n";
    for (int r = 0; r < 60; ++r)
      log += date + test::Digits(9 + r / 10, 2) + test::Digits(r % 60, 2) +
             "0001" + test::Digits(r, 2) + (r % 3 ? "  WP FILE\r\n" : "  LS\r\n");
  }
  return log;
}

// What a watch saw: its calls, and the bytes of the count each time.
struct Seen {
  int stopAtCall = 0;  // 0: never
  int calls = 0;
  std::vector<std::int64_t> bytes;
};

bool StopAt(void* context) {
  Seen& seen = *static_cast<Seen*>(context);
  return ++seen.calls == seen.stopAtCall;
}

void Note(void* context, const ScanCount& soFar) {
  static_cast<Seen*>(context)->bytes.push_back(soFar.bytesRead);
}

ScanStop Scan(const test::Setup& s, Whole& w, int workers,
              std::int64_t chunkBytes, Seen& seen) {
  LogReader reader;
  reader.OpenLog("T.LOG");
  ScanJob job;
  job.rules = &s.rules;
  job.workers = workers;
  job.chunkBytes = chunkBytes;
  job.watch = ScanWatch{&seen, StopAt, Note};
  const ScanStop end = ScanChunks(reader, job, w.count);
  reader.CloseLog();
  return end;
}

std::string WholeFigures(const test::Setup& s, const std::string& log) {
  Whole w(s);
  Merge(w.count, CountText(s, log));
  return Figures(w);
}

TEST(Scan, AnyWorkersAndChunksGiveTheCountOfTheWholeLog) {
  test::TempDir dir;
  const auto s = MakeSetup();
  const std::string log = LongLog();
  test::WriteFile("T.LOG", log);
  const std::string want = WholeFigures(*s, log);
  for (int workers : {1, 2, 3, 8}) {
    for (std::int64_t chunk : {13LL, 300LL, 5000LL, 1LL << 20}) {
      Whole w(*s);
      Seen seen;
      const ScanStop end = Scan(*s, w, workers, chunk, seen);
      const std::string at = std::to_string(workers) + " workers, chunks of " +
                             std::to_string(chunk);
      EXPECT_FALSE(end.stopped) << at;
      EXPECT_EQ(end.end, static_cast<std::int64_t>(log.size())) << at;
      EXPECT_EQ(Figures(w), want) << at;
      // The watch saw the count grow, never past the log.
      for (std::size_t i = 1; i < seen.bytes.size(); ++i)
        EXPECT_LE(seen.bytes[i - 1], seen.bytes[i]) << at;
      if (!seen.bytes.empty()) {
        EXPECT_LE(seen.bytes.back(), static_cast<std::int64_t>(log.size()));
      }
    }
  }
}

TEST(Scan, AStopLeavesTheCountOfTheLogUpToWhereItStopped) {
  test::TempDir dir;
  const auto s = MakeSetup();
  const std::string log = LongLog();
  test::WriteFile("T.LOG", log);
  for (int workers : {1, 3}) {
    for (int call : {1, 2, 5}) {
      Whole w(*s);
      Seen seen;
      seen.stopAtCall = call;
      const ScanStop end = Scan(*s, w, workers, 2000, seen);
      const std::string at = std::to_string(workers) + " workers, stop at " +
                             std::to_string(call);
      ASSERT_TRUE(end.stopped) << at;
      ASSERT_LT(end.end, static_cast<std::int64_t>(log.size())) << at;
      // Workers may not have handed over a chunk yet when the calling
      // thread first looks at its watch; the calling thread alone has read
      // 256 records by then.
      if (workers == 1) {
        ASSERT_GT(end.end, 0) << at;
      }
      if (end.end > 0) {
        EXPECT_EQ(log.substr(static_cast<std::size_t>(end.end) - 2, 2), "\r\n")
            << at;
      }
      EXPECT_EQ(Figures(w),
                WholeFigures(*s, log.substr(0, static_cast<std::size_t>(end.end))))
          << at;
    }
  }
}

}  // namespace
}  // namespace tmx
