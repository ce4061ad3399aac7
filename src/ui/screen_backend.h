// The one boundary between the cell screen and the outside world.
#pragma once

#include <cstdint>

namespace tmx {

struct Screen;

class ScreenBackend {
 public:
  virtual ~ScreenBackend() = default;
  // Brings the screen up to date where the backend sees fit and returns the
  // next key code; 0 when none is waiting. With wait set it returns only when
  // a key has come (a backend may end the program instead, e.g. on SIGHUP).
  virtual int ReadKey(const Screen& screen, bool wait) = 0;
  // Brings the screen up to date now, whatever the backend's own pace. A
  // backend with nothing to show ignores it.
  virtual void Present(const Screen& screen) { (void)screen; }
  virtual void Beep() = 0;
  // Monotonic ticks at 18.2 per second.
  virtual std::int64_t Ticks() = 0;
  // True once the program is to end at its next wait for a key (a signal
  // came, the terminal went away) rather than by the user's choice. Polls
  // then answer Esc, so a long run stops; what it made of the part it read is
  // dropped, not kept as if whole.
  virtual bool Ending() const { return false; }
};

}  // namespace tmx
