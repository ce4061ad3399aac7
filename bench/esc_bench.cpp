// How soon Esc is answered during a usage report to LPT1: the key "arrives"
// AFTER milliseconds into the scan, and the time from then until the report
// is back at the main menu (the printout of the part read included) is
// shown, for several arrival times, in the directory holding BENCH.CFG and
// BENCH.LOG.
//
//   tmx_esc_bench [CONFIGNAME [AFTER...]]     (default BENCH 20 60 120)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/app.h"
#include "app/scan_threads.h"
#include "report/report_run.h"
#include "ui/screen.h"
#include "ui/screen_backend.h"

namespace {

using Clock = std::chrono::steady_clock;

// Answers the destination prompt with "1" (LPT1), then no key until the
// arrival time, then Esc once.
class TimedEsc : public tmx::ScreenBackend {
 public:
  Clock::time_point arrival;
  bool asked = false, sent = false;
  int ReadKey(const tmx::Screen&, bool wait) override {
    if (!asked) {
      asked = true;
      return '1';
    }
    if (!sent && (wait || Clock::now() >= arrival)) {
      sent = true;
      return tmx::KeyEsc;
    }
    return wait ? tmx::KeyEsc : 0;
  }
  void Beep() override {}
  std::int64_t Ticks() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               Clock::now().time_since_epoch())
               .count() *
           182 / 10000;
  }
};

}  // namespace

int main(int argc, char** argv) {
  tmx::App app;
  app.configName = argc > 1 ? argv[1] : "BENCH";
  app.scanThreads = tmx::ScanThreadsOfProcess();
  tmx::LoadConfig(app.configName, app.cfg);
  std::vector<int> afters;
  for (int i = 2; i < argc; ++i) afters.push_back(std::atoi(argv[i]));
  if (afters.empty()) afters = {20, 60, 120};
  for (int after : afters) {
    TimedEsc keys;
    app.screen.backend = &keys;
    std::remove("LPT1");
    const Clock::time_point start = Clock::now();
    keys.arrival = start + std::chrono::milliseconds(after);
    tmx::ReportRun(app);
    const Clock::time_point back = Clock::now();
    tmx::CloseReportOutput(app.output);
    const double ms =
        std::chrono::duration<double, std::milli>(back - keys.arrival).count();
    std::printf("%d workers, Esc at %d ms: %s, answered in %.1f ms\n",
                app.scanThreads, after,
                keys.sent ? "sent" : "the report ended first",
                std::max(0.0, ms));
  }
  return 0;
}
