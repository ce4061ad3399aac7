// Times one whole usage report to LPT1 with the program's own code on the
// headless screen, in the directory holding BENCH.CFG and BENCH.LOG.
//
//   tmx_report_bench [CONFIGNAME [RUNS]]
//
// Prints the best of RUNS (default 3) runs as MB/s, and the peak resident
// memory of the process. The printer file LPT1 the run appends to is the
// benchmark's own and is removed before each run. RUNS 0 times instead how
// long reading the records alone takes, and counts them.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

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

  const int runs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 3;
  if (runs == 0) {
    std::int64_t records = 0;
    auto readStart = std::chrono::steady_clock::now();
    tmx::LogReader reader;
    reader.OpenLog(app.cfg[1]);
    while (!reader.LogAtEnd()) {
      reader.ReadLogRecord();
      ++records;
    }
    std::printf("reading the records alone: %.3f s, %.1f M records\n",
                std::chrono::duration<double>(
                    std::chrono::steady_clock::now() - readStart)
                    .count(),
                static_cast<double>(records) / 1e6);
    return 0;
  }
  tmx::LogReader sizeProbe;
  sizeProbe.OpenLog(app.cfg[1]);
  const double bytes = static_cast<double>(sizeProbe.LogLength());
  sizeProbe.CloseLog();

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

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf(
      "usage report, %d workers%s: %.0f MB in %.3f s: %.0f MB/s, peak memory %.1f MB\n",
      app.scanThreads,
      runs > 1 ? (" (best of " + std::to_string(runs) + ")").c_str() : "",
      bytes / 1e6, seconds, bytes / 1e6 / seconds,
      static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
