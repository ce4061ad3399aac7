// What the category search alone costs with every processor, beside the
// machine's memory-read floor: whether a usage report can come within a
// given multiple of that floor at all. The run records are read once and
// held in memory (upper-cased, as the reader gives them); then, each side
// by side on as many threads and timed alike, from the first thread's start
// to the last one's end, best of five:
//   - the floor: each thread pread-ing its slice of the log, nothing else
//     (as tmx_read_floor);
//   - the search as the report makes it: each thread with a classifier of
//     its own (the automaton behind the memo of repeated commands) over its
//     slice of the records, nothing read, counted or kept;
//   - Vectorscan (Debian's libvectorscan-dev) with the same strings, one
//     call a 4 MB block of each slice, with a callback that only counts the
//     matches: less than the report's search, which must also map each
//     match to its record and keep the first entry in table order.
// No report can be faster than its search, so where the faster of the two
// searches takes more than 3x the floor, so does every report.
//
//   tmx_search_floor [CONFIGNAME [THREADS]]   (in the folder of NAME.CFG and
//   its log; THREADS defaults to every processor)
#include <fcntl.h>
#include <hs/hs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "config/config_store.h"
#include "engine/matcher.h"
#include "engine/record_classifier.h"
#include "logdata/log_reader.h"

#include "bench_records.h"
#include "side_by_side.h"

namespace {

using bench::ReadSlice;
using bench::SideBySide;

hs_database_t* Compile(const tmx::Matcher& table) {
  std::vector<const char*> texts;
  std::vector<std::size_t> lengths;
  std::vector<unsigned> flags, ids;
  for (std::size_t i = 0; i < table.entries.size(); ++i) {
    texts.push_back(table.entries[i].text.data());
    lengths.push_back(table.entries[i].text.size());
    flags.push_back(0);
    ids.push_back(static_cast<unsigned>(i));
  }
  hs_database_t* db = nullptr;
  hs_compile_error_t* error = nullptr;
  if (hs_compile_lit_multi(texts.data(), flags.data(), ids.data(),
                           lengths.data(), static_cast<unsigned>(texts.size()),
                           HS_MODE_BLOCK, nullptr, &db, &error) != HS_SUCCESS) {
    std::fprintf(stderr, "vectorscan: %s\n", error->message);
    return nullptr;
  }
  return db;
}

int CountMatch(unsigned, unsigned long long, unsigned long long, unsigned,
               void* context) {
  ++*static_cast<std::size_t*>(context);
  return 0;
}

// Records first..last-1 of thread i's share of n.
struct Share {
  std::size_t first, last;
};
Share ShareOf(const Records& r, int i, int n) {
  const std::size_t count = r.start.size();
  return {count * static_cast<std::size_t>(i) / static_cast<std::size_t>(n),
          count * static_cast<std::size_t>(i + 1) / static_cast<std::size_t>(n)};
}

double MemoSearch(const Records& r, const tmx::Matcher& table, int n) {
  std::vector<long> sums(static_cast<std::size_t>(n));
  return SideBySide(n, [&](int i) {
    tmx::RecordClassifier classifier;
    tmx::StartClassifier(classifier, table);
    const Share s = ShareOf(r, i, n);
    long sum = 0;
    for (std::size_t k = s.first; k < s.last; ++k) {
      sum += tmx::ClassifyRecord(
          classifier, std::string_view(r.text.data() + r.start[k], r.length[k]),
          true);
    }
    sums[static_cast<std::size_t>(i)] = sum;
  });
}

double BlockSearch(const Records& r, hs_database_t* db, hs_scratch_t* proto,
                   int n) {
  std::vector<hs_scratch_t*> scratch(static_cast<std::size_t>(n), nullptr);
  for (hs_scratch_t*& s : scratch) hs_clone_scratch(proto, &s);
  std::vector<std::size_t> matches(static_cast<std::size_t>(n));
  const double seconds = SideBySide(n, [&](int i) {
    constexpr std::size_t kBlock = std::size_t{4} << 20;
    const Share s = ShareOf(r, i, n);
    if (s.first == s.last) return;
    const std::size_t from = r.start[s.first];
    const std::size_t to = r.start[s.last - 1] + r.length[s.last - 1];
    std::size_t count = 0;
    for (std::size_t at = from; at < to; at += kBlock) {
      hs_scan(db, r.text.data() + at,
              static_cast<unsigned>(std::min(kBlock, to - at)), 0,
              scratch[static_cast<std::size_t>(i)], CountMatch, &count);
    }
    matches[static_cast<std::size_t>(i)] = count;
  });
  for (hs_scratch_t* s : scratch) hs_free_scratch(s);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  tmx::CfgSlots cfg;
  tmx::LoadConfig(argc > 1 ? argv[1] : "BENCH", cfg);
  const int threads =
      argc > 2 ? std::max(1, std::atoi(argv[2]))
               : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  tmx::Matcher table;
  tmx::BuildCategoryMatcher(cfg, table);
  const Records r = ReadRecords(cfg[1]);
  const int fd = ::open(cfg[1].c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(cfg[1].c_str());
    return 1;
  }
  const off_t length = ::lseek(fd, 0, SEEK_END);
  hs_database_t* db = Compile(table);
  hs_scratch_t* scratch = nullptr;
  if (!db || hs_alloc_scratch(db, &scratch) != HS_SUCCESS) return 1;

  const double floor = SideBySide(threads, [&](int i) {
    ReadSlice(fd, length * i / threads, length * (i + 1) / threads);
  });
  std::printf("%d threads, %.0f MB of log, %.0f MB of run records\n", threads,
              static_cast<double>(length) / 1e6,
              static_cast<double>(r.text.size()) / 1e6);
  std::printf("  memory-read floor                %7.1f ms\n", floor * 1e3);
  for (int n : {1, threads}) {
    const double memo = MemoSearch(r, table, n);
    const double block = BlockSearch(r, db, scratch, n);
    std::printf("  %2d thread%s: memo search %7.1f ms (%4.1fx the floor), "
                "vectorscan blocks %7.1f ms (%4.1fx)\n",
                n, n == 1 ? " " : "s", memo * 1e3, memo / floor, block * 1e3,
                block / floor);
  }
  hs_free_scratch(scratch);
  hs_free_database(db);
  ::close(fd);
  return 0;
}
