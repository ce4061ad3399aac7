// Throughput of the log reader over a generated log of about 256 MB: dates of
// the 1990s and the 2020s, switch-on records, command lines of varied length
// with some commas, quotes and lower case. The log is written once to a
// temporary file and read from the page cache by every iteration.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "logdata/date_time.h"
#include "logdata/log_reader.h"

namespace {

// The log stops at the first record that reaches this size, so it ends slightly above 256 MiB.
constexpr std::size_t kLogBytes = std::size_t{256} << 20;

// One in eight command lines holds a comma (two of them a quoted item).
const char* const kCommands[] = {
    "WP REPORT.DOC",
    "c:\\dos\\xcopy a:*.* c:\\backup /s /e",
    "EDIT AUTOEXEC.BAT",
    "copy a,b",
    "C:\\GAMES\\TETRIS.EXE",
    "dBASE iv customer.dbf",
    "PKZIP -ex archive.zip *.doc *.txt *.wk1",
    "TURBO C:\\SRC\\MAIN.C",
    "format a: /u /s",
    "Q.EXE letter.txt",
    "\"LOTUS 123, budget.wk1\"",
    "C:\\WINDOWS\\WIN.COM /3",
    "chkdsk c: /f",
    "NC.EXE",
    "mem /c",
    "C:\\UTIL\\LIST.COM readme.1st",
};
constexpr std::uint32_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

// Steps the caller's seed in place, wrapping modulo 2^32, and drops the low eight bits, which
// repeat soonest in such a generator. Results stay below 2^24.
std::uint32_t Next(std::uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  return seed >> 8;
}

// Keeps the last two digits with a leading zero, so 7 gives "07" and the date and time fields keep
// their fixed width.
void AppendTwo(std::string& s, unsigned v) {
  s += static_cast<char>('0' + v / 10 % 10);
  s += static_cast<char>('0' + v % 10);
}

std::string MakeLog() {
  std::string log;
  // The longest record is well under 512 bytes, so the overshoot past kLogBytes never reallocates
  // the string.
  log.reserve(kLogBytes + 512);
  // The fixed seed makes every run measure the same log.
  std::uint32_t seed = 1991;
  while (log.size() < kLogBytes) {
    std::uint32_t r = Next(seed);
    // One draw supplies the whole date and time, through different divisors. The first draw,
    // 9260065, is odd and gives year 21, then 10, 27, 13 and 48: "2110271348". Records are
    // therefore not in time order.
    AppendTwo(log, r % 2 == 0 ? 90 + r / 2 % 10 : 20 + r / 2 % 7);
    AppendTwo(log, 1 + r / 32 % 12);
    // Stopping at 28 keeps the day valid in every month.
    AppendTwo(log, 1 + r / 512 % 28);
    AppendTwo(log, r / 16384 % 24);
    AppendTwo(log, r / 8 % 60);
    if (r % 17 == 0) {  // switch-on record
      log += "\r\n";
      continue;
    }
    std::uint32_t e = Next(seed);
    AppendTwo(log, e % 5);
    AppendTwo(log, e / 8 % 60);
    AppendTwo(log, e / 512 % 60);
    log += "  ";
    log += kCommands[e / 32768 % kCommandCount];
    // About one command in seven gets up to 179 extra letters, counted down: an extra of 3 appends
    // "dcb".
    for (std::uint32_t extra = e % 7 == 0 ? e / 64 % 180 : 0; extra > 0;
         --extra) {
      log += static_cast<char>('a' + extra % 26);
    }
    log += "\r\n";
  }
  return log;
}

struct LogFile {
  std::string path;
  std::size_t size = 0;
  // The process id in the name keeps simultaneous runs apart. The temporary stream closes at the
  // end of its statement, so the file is complete before a reader opens it.
  LogFile() {
    path = (std::filesystem::temp_directory_path() /
            ("tmx_bench_log_" + std::to_string(::getpid()) + ".dat"))
               .string();
    std::string log = MakeLog();
    size = log.size();
    std::ofstream(path, std::ios::binary) << log;
  }
  ~LogFile() { std::remove(path.c_str()); }
};

// The first call builds the file and later calls share it; it is removed at normal exit.
// Benchmarks call this before their timed loop, so generation is not measured.
const LogFile& TheLog() {
  static const LogFile file;
  return file;
}

void BM_ReadLogRecord(benchmark::State& state) {
  const LogFile& file = TheLog();
  tmx::LogReaderOptions options;
  options.bufferBytes = static_cast<std::size_t>(state.range(0));
  tmx::LogReader reader;
  // Summed over all iterations, unlike chars, because the rate counter divides the total by the
  // measured time.
  std::int64_t records = 0;
  for (auto _ : state) {
    reader.OpenLog(file.path, options);
    std::size_t chars = 0;
    while (!reader.LogAtEnd()) {
      tmx::LogRecord r = reader.ReadLogRecord();
      chars += r.text.size();
      ++records;
    }
    reader.CloseLog();
    // Keeps the compiler from discarding the reads as unused.
    benchmark::DoNotOptimize(chars);
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * file.size));
  state.counters["records"] = benchmark::Counter(static_cast<double>(records),
                                                 benchmark::Counter::kIsRate);
}
// The arguments are buffer sizes in bytes, 64 KiB and 1 MiB, read back through state.range(0).
BENCHMARK(BM_ReadLogRecord)
    ->Arg(1 << 16)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);

// The per-record work of a report: read, range test, elapsed seconds.
void BM_ReadLogRecordInRange(benchmark::State& state) {
  const LogFile& file = TheLog();
  tmx::LogReader reader;
  // Both ends fall inside the generated years, so the test accepts some records and rejects
  // others.
  const tmx::DateRange range = tmx::MakeDateRange(
      tmx::ParseMdyToYmd("01-01-95"), tmx::ParseMdyToYmd("06-30-24"));
  for (auto _ : state) {
    reader.OpenLog(file.path);
    std::int64_t seconds = 0;
    while (!reader.LogAtEnd()) {
      tmx::LogRecord r = reader.ReadLogRecord();
      if (tmx::InRange(r, range)) seconds += tmx::ElapsedSeconds(r);
    }
    reader.CloseLog();
    benchmark::DoNotOptimize(seconds);
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * file.size));
}
BENCHMARK(BM_ReadLogRecordInRange)->Unit(benchmark::kMillisecond);

// Reads the same file by lines instead of records, for comparison with the record benchmarks.
void BM_ReadLogLine(benchmark::State& state) {
  const LogFile& file = TheLog();
  tmx::LogReader reader;
  for (auto _ : state) {
    reader.OpenLog(file.path);
    std::size_t chars = 0;
    while (!reader.LogAtEnd()) chars += reader.ReadLogLine().text.size();
    reader.CloseLog();
    benchmark::DoNotOptimize(chars);
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * file.size));
}
BENCHMARK(BM_ReadLogLine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
