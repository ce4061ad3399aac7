// Shared helpers for the tests: a headless program run in a temporary
// directory, and small file helpers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "app/app.h"
#include "ui/headless_backend.h"

namespace tmx::test {

// Creates a fresh directory, makes it the current directory for the test's
// lifetime, and removes it afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// An App on the headless backend, in its own temporary directory.
struct HeadlessApp {
  HeadlessApp() { app.screen.backend = &keys; }
  TempDir dir;
  HeadlessBackend keys;
  App app;
};

// Loads the configuration file as the program's start does: the slots, and
// what this run then knows the file holds.
void LoadAtStart(HeadlessApp& h);

// Another window on the same configuration, as a second store: read from
// the file when made; Set saves one slot the way that window's form would.
struct OtherWindow {
  explicit OtherWindow(const std::string& configName);
  SlotSave Set(int slot, const std::string& text);
  std::string name;
  CfgSlots known, slots;
};

// The keys of a HeadlessApp, with one thing done in between: `then` runs
// once, at the first key read that finds `keysLeft` keys or fewer still to
// come (another window's save while a form of this one is open).
struct KeysThen : ScreenBackend {
  KeysThen(HeadlessBackend& k, std::size_t left, std::function<void()> f)
      : keys(k), keysLeft(left), then(std::move(f)) {}
  int ReadKey(const Screen& screen, bool wait) override {
    if (then && keys.keys.size() <= keysLeft) std::exchange(then, nullptr)();
    return keys.ReadKey(screen, wait);
  }
  void Present(const Screen& screen) override { keys.Present(screen); }
  void Beep() override { keys.Beep(); }
  std::int64_t Ticks() override { return keys.Ticks(); }
  HeadlessBackend& keys;
  std::size_t keysLeft;
  std::function<void()> then;
};

// Runs a screen of the program (a feature, or the whole program) on the
// keys; true when it returned, false when it was still waiting for a key as
// the script ran out.
bool RunWithKeys(HeadlessApp& h, const std::string& keys, void (*screen)(App&));

std::string ReadFile(const std::filesystem::path& p);
void WriteFile(const std::filesystem::path& p, const std::string& data);
// The screen rows from..to as UTF-8 lines, for failure messages.
std::string Dump(const Screen& s, int from = 1, int to = 25);

// A small repeatable random source (xorshift) for generated test inputs.
struct Rng {
  std::uint64_t state;
  std::uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  int Below(int n) {
    return static_cast<int>(Next() % static_cast<std::uint64_t>(n));
  }
};

// value in decimal, padded with leading zeros to width digits.
// A backend for Esc tests: answers the destination menu with "1" (LPT1),
// then finds no key until poll number escAtPoll, which finds Esc, and keeps
// row 2, columns 42-62 ("BYTES/LENGTH") as it was then. A tick a poll, so
// the screen keeps up. With `signal` set that Esc is what a signal makes of
// a poll: from then on the program is ending.
struct EscAtPoll : ScreenBackend {
  long escAtPoll = 0;
  long polls = 0;
  bool chosen = false;
  bool signal = false;
  std::string screenAtEsc;
  int ReadKey(const Screen& screen, bool wait) override;
  void Beep() override {}
  std::int64_t Ticks() override { return polls; }
  bool Ending() const override { return signal && polls >= escAtPoll; }
};

inline std::string Digits(int value, int width) {
  std::string s = std::to_string(value);
  return std::string(width - s.size(), '0') + s;
}

}  // namespace tmx::test
