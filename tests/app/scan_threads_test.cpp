/*
 * Checks, row by row, the thread count ScanThreadsFrom derives from a setting and a processor
 * count.
 */
#include "app/scan_threads.h"

#include <gtest/gtest.h>

namespace tmx {
namespace {

TEST(ScanThreads, EveryProcessorUnlessTmxThreadsSaysOtherwise) {
  struct Case {
    const char* setting;
    int processors;
    int want;
  };
  // Zero processors still give 1 thread, and "8" on 2 processors stays 8.
  const Case cases[] = {
      {nullptr, 15, 15}, {nullptr, 0, 1},
      {"", 4, 4},  // unset: every processor
      {"1", 15, 1},      {"8", 2, 8},
      {"300", 4, 256},  // a count, at most 256
      {"0", 6, 6},       {"-2", 6, 6},
      {"two", 6, 6},     {"4x", 6, 6},  // not a count
  };
  for (const Case& c : cases) {
    // Streaming a null char pointer is undefined, hence the "(unset)" substitute.
    EXPECT_EQ(ScanThreadsFrom(c.setting, c.processors), c.want)
        << (c.setting ? c.setting : "(unset)") << " with " << c.processors;
  }
}

}  // namespace
}  // namespace tmx
