#include "report/usage_list.h"

#include <unistd.h>

#include <array>

#include "files/small_file.h"

namespace tmx {
namespace {

// The pause inside the list: the prompt goes once a key is pressed, and its
// cells are as they were, so the lines that follow show in their own colour
// with no tail of the prompt left between them. False when the key was Esc,
// which ends the list.
bool PauseInList(Screen& screen) {
  constexpr int kRow = 25, kColumn = 50, kWidth = 29;
  std::array<Cell, kWidth> under;
  for (int i = 0; i < kWidth; ++i) under[i] = screen.At(kRow, kColumn + i);
  const int key = AnyKeyPrompt(screen, kRow, kColumn);
  for (int i = 0; i < kWidth; ++i) screen.At(kRow, kColumn + i) = under[i];
  return key != KeyEsc;
}

// The lines of the open work file, each after `margin`, with a pause after
// every 21 on the screen; false when Esc at a pause ended the list.
bool SendUsageLines(Screen& screen, ReportOutput& out, int fd,
                    const std::string& margin) {
  constexpr std::size_t kLongestLine = 1024;  // longer than any the run writes
  const bool onScreen = IsScreen(out);
  std::string line;
  int count = 0;
  bool goOn = true;
  auto send = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    SendLine(screen, out, margin + line);
    line.clear();
    if (onScreen && ++count > 20) {
      goOn = PauseInList(screen);
      count = 0;
    }
  };
  char chunk[65536];
  for (ssize_t n; goOn && (n = ReadSome(fd, chunk, sizeof chunk)) > 0;) {
    for (ssize_t i = 0; goOn && i < n; ++i) {
      if (chunk[i] == '\n') {
        send();
      } else if (line.size() < kLongestLine) {
        line += chunk[i];
      }
    }
  }
  if (goOn && !line.empty()) send();
  return goOn;
}

}  // namespace

void PrintUsageList(Screen& screen, ReportOutput& out, const SwitchOnState& s,
                    const std::string& margin) {
  ClearScreen(screen);
  // Read back without blocking or following a link, and only if it is still
  // a regular file (what stands under the name now may not be what the run
  // wrote).
  const int fd = s.written ? OpenChecked(kUsageFileName, {}) : -1;
  bool whole = true;
  if (fd >= 0) whole = SendUsageLines(screen, out, fd, margin);
  if (fd >= 0) ::close(fd);
  if (!IsScreen(out)) {
    SendFormFeed(screen, out);
  } else if (whole) {
    AnyKeyPrompt(screen, 25, 50);
  }
}

}  // namespace tmx
