// The totals one usage report run gathers while it reads the log, for the
// phases after the scan.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "config/config_slots.h"

namespace tmx {

struct RunTotals {
  std::array<std::int64_t, kCategories + 1> categorySeconds{};
  std::int64_t totalSeconds = 0;
  std::int32_t daysInUse = 0;
  std::string lastDay;  // date text of the last record in range
  std::int64_t bytesRead = 0;
  std::string currentDate;  // date text of the last record that had one
};

}  // namespace tmx
