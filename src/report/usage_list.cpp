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

// The lines of the open work file, each after `margin`, to `take`; false
// when `take` ended the list (Esc at a pause on the screen).
template <class Take>
bool SendUsageLines(int fd, const std::string& margin, Take take) {
  constexpr std::size_t kLongestLine = 1024;  // longer than any the run writes
  std::string line;
  bool goOn = true;
  auto send = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    goOn = take(margin + line);
    line.clear();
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

// The run's work file read back without blocking or following a link, and
// only if it is still a regular file (what stands under the name now may not
// be what the run wrote); -1 when there is none.
int OpenUsageFile(const SwitchOnState& s) {
  return s.written ? OpenChecked(kUsageFileName, {}) : -1;
}

}  // namespace

void PrintUsageList(Screen& screen, ReportOutput& out, const SwitchOnState& s,
                    const std::string& margin) {
  ClearScreen(screen);
  const int fd = OpenUsageFile(s);
  bool whole = true;
  // On the screen a pause after every 21 lines.
  int count = 0;
  if (fd >= 0) {
    whole = SendUsageLines(fd, margin, [&](const std::string& line) {
      SendLine(screen, out, line);
      if (!IsScreen(out) || ++count <= 20) return true;
      count = 0;
      return PauseInList(screen);
    });
  }
  if (fd >= 0) ::close(fd);
  if (!IsScreen(out)) {
    SendFormFeed(screen, out);
  } else if (whole) {
    AnyKeyPrompt(screen, 25, 50);
  }
}

void PrintUsageList(ReportOutput& out, const SwitchOnState& s,
                    const std::string& margin) {
  const int fd = OpenUsageFile(s);
  if (fd >= 0) {
    SendUsageLines(fd, margin, [&](const std::string& line) {
      PrintLine(out, line);
      return true;
    });
    ::close(fd);
  }
  PrintFormFeed(out);
}

}  // namespace tmx
