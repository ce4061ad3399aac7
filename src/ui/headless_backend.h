// A backend without a terminal: keys come from a script, the screen is read
// from the cells. Every screen of the program runs on it in tests.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "ui/screen.h"
#include "ui/screen_backend.h"

namespace tmx {

// Thrown when a screen waits for a key and the script has none left, so a
// screen that would wait for ever ends the test instead of hanging it.
struct ScriptEnded {};

// Keys in a readable notation: plain characters stand for themselves, and
// <enter> <esc> <bs> <up> <down> <left> <right> <home> <end> <pgup> <pgdn>
// <ins> <del> <f1> <lt> (a "<") name the others; <poll> is one PollKey that finds
// no key waiting.
std::vector<int> ParseKeys(std::string_view notation);

class HeadlessBackend : public ScreenBackend {
 public:
  void Push(std::string_view notation);
  void PushKey(int code) { keys.push_back(code); }
  int ReadKey(const Screen& screen, bool wait) override;
  void Beep() override { ++beeps; }
  std::int64_t Ticks() override { return ticks; }
  // Keeps a copy of the cells at every present.
  void Present(const Screen& screen) override;

  std::deque<int> keys;
  int beeps = 0;
  std::int64_t ticks = 0;
  std::int64_t ticksPerRead = 0;  // lets time pass on every key read
  long reads = 0;
  std::vector<std::array<Cell, kRows * kCols>> presented;
};

}  // namespace tmx
