/*
 * Runs screens from a queue of scripted keys instead of a terminal. Push turns notation into key
 * codes, ReadKey takes them from the front while counting reads and advancing the clock, and
 * Present stores the cells for later inspection.
 */
#include "ui/headless_backend.h"

#include <array>
#include <string>
#include <utility>

#include "ui/screen.h"

namespace tmx {

namespace {

constexpr std::array<std::pair<std::string_view, int>, 16> kNames = {{
    {"enter", KeyEnter},
    {"esc", KeyEsc},
    {"bs", KeyBackspace},
    {"up", -ScanUp},
    {"down", -ScanDown},
    {"left", -ScanLeft},
    {"right", -ScanRight},
    {"home", -ScanHome},
    {"end", -ScanEnd},
    {"pgup", -ScanPgUp},
    {"pgdn", -ScanPgDn},
    {"ins", -ScanIns},
    {"del", -ScanDel},
    {"f1", -ScanF1},
    {"lt", '<'},
    {"poll", 0},
}};

}  // namespace

std::vector<int> ParseKeys(std::string_view notation) {
  std::vector<int> out;
  for (size_t i = 0; i < notation.size(); ++i) {
    // A name not in the table, or a '<' without a '>', falls through and is taken character by
    // character.
    if (notation[i] == '<') {
      size_t close = notation.find('>', i);
      if (close != std::string_view::npos) {
        std::string_view name = notation.substr(i + 1, close - i - 1);
        bool found = false;
        for (const auto& [n, code] : kNames) {
          if (n == name) {
            out.push_back(code);
            found = true;
          }
        }
        if (found) {
          i = close;
          continue;
        }
      }
    }
    // The cast keeps bytes from 128 up positive, as negative codes mean extended keys.
    out.push_back(static_cast<unsigned char>(notation[i]));
  }
  return out;
}

void HeadlessBackend::Push(std::string_view notation) {
  for (int k : ParseKeys(notation)) keys.push_back(k);
}

void HeadlessBackend::Present(const Screen& screen) {
  presented.push_back(screen.cells);
}

int HeadlessBackend::ReadKey(const Screen&, bool wait) {
  ++reads;
  ticks += ticksPerRead;
  while (!keys.empty()) {
    int k = keys.front();
    keys.pop_front();
    // A 0 answers one poll, but a waiting read discards it: with 0 and KeyEnter queued, waiting
    // returns KeyEnter.
    if (k != 0 || !wait) return k;
  }
  if (wait) throw ScriptEnded{};
  return 0;
}

}  // namespace tmx
