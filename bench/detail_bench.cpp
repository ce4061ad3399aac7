// Times one whole detail report with the program's own code on the
// headless screen, in the directory holding BENCH.CFG, BENCH.LOG and the
// search strings (see detail_bench.sh): twenty strings, so twenty passes over
// the log. It prints to LPT2, as the usage report's benchmark prints to LPT1.
//
//   tmx_detail_bench [CONFIGNAME] [PATTERNS]
//
// Prints the time, the bytes read per second over all passes, the lines
// printed and the peak resident memory of the process.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/app.h"
#include "app/scan_threads.h"
#include "detail/detail_report.h"
#include "detail/detail_run.h"
#include "logdata/log_reader.h"
#include "ui/headless_backend.h"

int main(int argc, char** argv) {
  tmx::App app;
  tmx::HeadlessBackend keys;
  app.screen.backend = &keys;
  app.configName = argc > 1 ? argv[1] : "BENCH";
  app.scanThreads =
      tmx::ScanThreadsOfProcess();  // TMX_THREADS, or every processor
  tmx::LoadConfig(app.configName, app.cfg);
  std::ifstream patterns(argc > 2 ? argv[2] : "patterns.txt");
  int strings = 0;
  for (std::string line;
       strings < tmx::kSearchStrings && std::getline(patterns, line);) {
    app.cfg[tmx::SearchSlot(++strings)] = line;
  }

  tmx::LogReader probe;
  probe.OpenLog(app.cfg[1]);
  const double bytes = static_cast<double>(probe.LogLength());
  probe.CloseLog();

  std::remove("LPT2");
  keys.Push("2");  // a printer: no key is waited for
  auto start = std::chrono::steady_clock::now();
  tmx::DetailRun(app);
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();

  long lines = 0;
  std::ifstream printed("LPT2", std::ios::binary);
  for (std::string line; std::getline(printed, line);) ++lines;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf(
      "detail report, %d workers: %d strings x %.0f MB in %.3f s: %.0f MB/s read, %ld lines printed, "
      "peak memory %.1f MB\n",
      app.scanThreads, strings, bytes / 1e6, seconds,
      strings * bytes / 1e6 / seconds, lines,
      static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
