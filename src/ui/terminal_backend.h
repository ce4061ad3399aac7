// The screen on a real terminal: raw keyboard, alternate screen, the 80x25
// cells drawn at the top-left corner with ANSI/VT sequences.
#pragma once

#include <csignal>
#include <cstdint>

#include "ui/key_decoder.h"
#include "ui/screen_backend.h"
#include "ui/terminal_env.h"
#include "ui/terminal_render.h"

namespace tmx {

class TerminalBackend : public ScreenBackend {
 public:
  TerminalBackend() = default;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;
  // Puts the terminal back if Finish was not called.
  ~TerminalBackend() override;

  // Takes over the terminal. False, with nothing touched, when stdin or
  // stdout is not a terminal, TERM names none that can show the screen
  // (unset, dumb, unknown), or another backend holds it. A window below
  // 80x25 is asked once to become 80x25 (CSI 8;25;80 t, which many
  // emulators honour; a side already bigger is kept); until it is that big,
  // a request to enlarge it shows.
  bool Start();
  // Gives the terminal back; with keepPage the rows of finalScreen are then
  // printed on the normal screen so the closing page stays visible. If a
  // SIGINT/SIGTERM/SIGHUP came in and was not acted on yet, the program then
  // exits with 128 + its number instead of returning.
  void Finish(const Screen& finalScreen, bool keepPage);

  // May end the program: on SIGINT (130), SIGTERM (143), SIGHUP or a lost
  // terminal (129), SIGQUIT (131), after putting the terminal back. A poll
  // (wait false) answers Esc instead, and the exit comes at the next wait;
  // after a lost terminal, at the latest a second later.
  int ReadKey(const Screen& screen, bool wait) override;
  // From the moment such a signal comes or the terminal is seen to be gone.
  bool Ending() const override;
  void Present(const Screen& screen) override;
  void Beep() override;
  std::int64_t Ticks() override;

 private:
  int ReadKeySlow(const Screen& screen, bool wait);
  void HandleEvents();
  void TerminalLost();  // from here the program ends within a second
  void ReadInput(std::int64_t now);
  void WaitForInput(std::int64_t now);
  void Present(const Screen& screen, std::int64_t now);
  void InstallSignalHandlers();
  void BeginScreen();  // the screen's modes, the clocks and the size asked
  void CheckSize();
  void Write(const std::string& bytes);
  void Restore();
  [[noreturn]] void ExitWith(int status);

  bool started_ = false;
  TerminalStyle style_;  // from the locale and NO_COLOR, fixed at start
  int endStatus_ = 0;  // the exit status once a signal or a lost terminal came
  bool tooSmall_ = false;
  int rows_ = 0;
  int cols_ = 0;
  KeyDecoder decoder_;
  TerminalShown shown_;
  // ReadKey(wait=false) looks at the clock only every stride_-th call; the
  // stride adapts so that happens about every quarter millisecond.
  int countdown_ = 0;
  int stride_ = 1;
  std::int64_t lastCheckNs_ = 0;
  std::int64_t lastReadNs_ = 0;
  std::int64_t lastPresentNs_ = 0;
  std::int64_t pendingSinceNs_ = 0;  // when the decoder began to wait
  static constexpr int kSignalCount = 8;
  struct sigaction oldActions_[kSignalCount] = {};
};

}  // namespace tmx
