// The progress box on rows 1-3 of the scan screen: the date range, the date
// being read, days counted, bytes read, percentage and time remaining.
#pragma once

#include <cstdint>
#include <string>

#include "engine/count.h"
#include "ui/screen.h"

namespace tmx {

struct Progress {
  std::int64_t logLength = 0;
  std::int64_t startTick = 0;
  std::int64_t nextTick = 0;  // refresh once the tick count passes this
};

// Bytes read "/" log length as the box shows them, in 17 characters: in
// bytes while both fit, else both in K, M, G or T (of 1024), blank-filled.
std::string BytesFigure(std::int64_t read, std::int64_t length);

void DrawProgressBox(Screen& s, const std::string& device,
                     const std::string& startText, const std::string& endText);
// Refreshes the figures from the totals and the tick count `now`.
void ShowProgress(Screen& s, Progress& p, const RunTotals& totals,
                  std::int64_t now);

}  // namespace tmx
