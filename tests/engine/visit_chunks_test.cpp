#include "engine/scan.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace tmx {
namespace {

using test::Rng;

// A record as the loop handed it on: its text and the offset of its item.
using Seen = std::pair<std::string, std::int64_t>;

// Items of every kind: commas, quoted items over line ends, every kind of
// line end, blank runs, long lines, now and then a Ctrl-Z or a quote that
// never closes.
std::string RandomLog(Rng& rng) {
  static const char* kItems[] = {"9103010800",
                                 "9103010812000145  WP REPORT.DOC",
                                 "  \"9103011000000100  WP,IN\r\nQUOTES\"  ",
                                 "copy a,b",
                                 "",
                                 "9103020900000005  X LONGER LINE OF TEXT"};
  static const char* kEnds[] = {"\r\n", "\r\n", "\n", "\r", ","};
  std::string log;
  const int items = 30 + rng.Below(150);
  for (int i = 0; i < items; ++i) {
    log += kItems[rng.Below(6)];
    if (rng.Below(40) == 0) log += std::string(rng.Below(3000), 'l');
    log += kEnds[rng.Below(5)];
  }
  if (rng.Below(4) == 0)
    log.insert(static_cast<size_t>(rng.Below(static_cast<int>(log.size()))), 1,
               '\x1A');
  if (rng.Below(4) == 0) log += "\"9103300800000100  X NEVER CLOSED\r\n";
  return log;
}

std::vector<Seen> OneReader(const std::string& name) {
  LogReader reader;
  reader.OpenLog(name);
  std::vector<Seen> seen;
  while (!reader.LogAtEnd()) {
    const std::int64_t at = reader.LogOffset();
    seen.emplace_back(std::string(reader.ReadLogRecord().text), at);
  }
  return seen;
}

// A visitor that keeps what each slot was given and, in the order the
// slots are taken, what the scan gave in all. A worker gives its chunk up
// at every `giveUpAt`-th record it reads; KeepGoing says stop at its
// `stopAt`-th call; the calling thread stops at its `hereStopAt`-th record.
struct Collect {
  std::vector<std::vector<Seen>> slots;
  std::vector<Seen> here;
  std::vector<Seen> taken;
  std::vector<int> perReader;
  int workers = 0;
  int giveUpAt = 0;
  int stopAt = 0;
  int hereStopAt = 0;
  int goCalls = 0;
  int hereRecords = 0;

  void Prepare(int w, int slotCount) {
    workers = w;
    slots.assign(static_cast<size_t>(slotCount), {});
    perReader.assign(static_cast<size_t>(w) + 1, 0);
  }
  const RecordPieces* Pieces(int) { return nullptr; }
  void StartChunk(int, int slot) { slots[static_cast<size_t>(slot)].clear(); }
  bool Record(int reader, int slot, const LogRecord& rec, std::int64_t at) {
    if (slot < 0) {
      here.emplace_back(std::string(rec.text), at);
      return hereStopAt == 0 || ++hereRecords < hereStopAt;
    }
    slots[static_cast<size_t>(slot)].emplace_back(std::string(rec.text), at);
    const int n = ++perReader[static_cast<size_t>(reader)];
    return giveUpAt == 0 || n % giveUpAt != 0;
  }
  void Take(int slot) {
    for (const Seen& s : slots[static_cast<size_t>(slot)]) taken.push_back(s);
  }
  void HereDone() {
    for (const Seen& s : here) taken.push_back(s);
    here.clear();
  }
  bool KeepGoing() { return stopAt == 0 || ++goCalls < stopAt; }
};

ChunkReading Reading(int workers, std::int64_t chunkBytes) {
  ChunkReading how;
  how.workers = workers;
  how.chunkBytes = chunkBytes;
  return how;
}

// However many workers read, in chunks of any size, and whether they give
// chunks up or not, what is taken is what one reader reads, record for
// record and offset for offset.
TEST(VisitChunks, TakesWhatOneReaderReadsInLogOrder) {
  Rng rng{0x9E3779B97F4A7C15ull};
  for (int trial = 0; trial < 6; ++trial) {
    test::TempDir dir;
    test::WriteFile("T.LOG", RandomLog(rng));
    const std::vector<Seen> want = OneReader("T.LOG");
    LogReader opened;
    opened.OpenLog("T.LOG");
    for (int workers : {1, 2, 3, 8}) {
      for (std::int64_t chunk : {1, 7, 64, 1000, 1 << 20}) {
        for (int giveUpAt : {0, 3}) {
          Collect c;
          c.giveUpAt = giveUpAt;
          opened.ReadAgain();  // one worker reads the opened log itself
          const ScanStop end = VisitChunks(opened, Reading(workers, chunk), c);
          const std::string where =
              "trial " + std::to_string(trial) + ", " +
              std::to_string(workers) + " workers, chunks of " +
              std::to_string(chunk) + ", giving up at " +
              std::to_string(giveUpAt);
          EXPECT_EQ(c.taken, want) << where;
          EXPECT_FALSE(end.stopped) << where;
        }
      }
    }
    // With one worker the opened log itself is read; ReadAgain reads it
    // again from its start.
    for (int round = 0; round < 2; ++round) {
      opened.ReadAgain();
      Collect one;
      VisitChunks(opened, Reading(1, 0), one);
      EXPECT_EQ(one.taken, want) << "trial " << trial << ", round " << round;
    }
  }
}

// KeepGoing stops the scan, and a record the calling thread refuses stops
// it after that record: what was taken is the log's first records.
TEST(VisitChunks, AStopLeavesTheRecordsBeforeIt) {
  test::TempDir dir;
  std::string log;
  for (int i = 0; i < 5000; ++i)
    log += "91030108" + std::to_string(1000 + i) + "00100  X\r\n";
  test::WriteFile("T.LOG", log);
  const std::vector<Seen> all = OneReader("T.LOG");
  for (int workers : {1, 4}) {
    LogReader opened;
    opened.OpenLog("T.LOG");
    Collect c;
    c.stopAt = 2;
    const ScanStop end = VisitChunks(opened, Reading(workers, 4096), c);
    EXPECT_TRUE(end.stopped) << workers;
    ASSERT_LT(c.taken.size(), all.size()) << workers;
    EXPECT_EQ(c.taken, std::vector<Seen>(all.begin(),
                                         all.begin() + c.taken.size()))
        << workers;
  }
  // One worker: the record that said stop is the last one handed on.
  LogReader opened;
  opened.OpenLog("T.LOG");
  Collect c;
  c.hereStopAt = 10;
  const ScanStop end = VisitChunks(opened, Reading(1, 0), c);
  EXPECT_TRUE(end.stopped);
  ASSERT_EQ(c.taken.size(), 10u);
  EXPECT_EQ(end.end, all[10].second);
}

}  // namespace
}  // namespace tmx
