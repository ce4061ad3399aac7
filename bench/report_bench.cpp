// Times one whole usage report to LPT1 with the program's own code on the
// headless screen, in the directory holding BENCH.CFG and BENCH.LOG.
//
//   tmx_report_bench [CONFIGNAME [RUNS]]
//
// Prints the best of RUNS (default 3) runs as MB/s and records/s, and the
// peak resident memory of the process. The printer file LPT1 the run
// appends to is the benchmark's own and is removed before each run.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "app/scan_threads.h"
#include "logdata/log_reader.h"
#include "report/report_run.h"
#include "ui/headless_backend.h"

int main(int argc, char** argv) {
  tmx::App app;
  tmx::HeadlessBackend keys;
  app.screen.backend = &keys;
  app.configName = argc > 1 ? argv[1] : "BENCH";
  app.scanThreads =
      tmx::ScanThreadsOfProcess();  // TMX_THREADS, or every processor
  tmx::LoadConfig(app.configName, app.cfg);

  // The number of records, counted apart from the timed run.
  std::int64_t records = 0;
  auto readStart = std::chrono::steady_clock::now();
  {
    tmx::LogReader reader;
    reader.OpenLog(app.cfg[1]);
    while (!reader.LogAtEnd()) {
      reader.ReadLogRecord();
      ++records;
    }
  }
  double readSeconds = std::chrono::duration<double>(
                           std::chrono::steady_clock::now() - readStart)
                           .count();
  tmx::LogReader sizeProbe;
  sizeProbe.OpenLog(app.cfg[1]);
  const double bytes = static_cast<double>(sizeProbe.LogLength());
  sizeProbe.CloseLog();

  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  double seconds = 1e30;
  for (int run = 0; run < runs; ++run) {
    std::remove("LPT1");
    keys.Push("1");  // LPT1: no key is waited for
    auto start = std::chrono::steady_clock::now();
    tmx::ReportRun(app);
    seconds = std::min(seconds, std::chrono::duration<double>(
                                    std::chrono::steady_clock::now() - start)
                                    .count());
    tmx::CloseReportOutput(app.output);  // the next run opens LPT1 anew
  }

  std::printf("reading the records alone: %.3f s\n", readSeconds);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf(
      "usage report, %d workers (best of %d): %.0f MB in %.3f s: %.0f MB/s, %.1f M records/s, peak memory %.1f MB\n",
      app.scanThreads, runs, bytes / 1e6, seconds, bytes / 1e6 / seconds,
      static_cast<double>(records) / 1e6 / seconds,
      static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
