/*
 * Picks the thread count, a valid TMX_THREADS going before the processors counted, and holds
 * either to 1 to 256.
 */
#include "app/scan_threads.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace tmx {

namespace {
constexpr int kMostThreads = 256;
}

int ScanThreadsFrom(const char* setting, int processors) {
  if (setting != nullptr && *setting != '\0') {
    char* end = nullptr;
    const long n = std::strtol(setting, &end, 10);
    // The whole text must be a number: "8x" stops at the x and counts as unset.
    if (*end == '\0' && n >= 1)
      return static_cast<int>(std::min<long>(n, kMostThreads));
  }
  return std::clamp(processors, 1, kMostThreads);
}

int ScanThreadsOfProcess() {
  int processors = 1;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    processors = CPU_COUNT(&set);
  } else {
    // sysconf can return -1, which the clamp raises to 1.
    processors = static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
  }
  return ScanThreadsFrom(std::getenv("TMX_THREADS"), processors);
}

}  // namespace tmx
