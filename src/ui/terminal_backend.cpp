#include "ui/terminal_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

namespace tmx {

namespace {

constexpr std::int64_t kMs = 1'000'000;  // nanoseconds
constexpr std::int64_t kEscWait = 25 * kMs;
constexpr std::int64_t kReadEvery = 1 * kMs;
constexpr std::int64_t kPresentEvery = 10 * kMs;
constexpr int kMaxStride = 256;

constexpr std::string_view kEnterSeq = "\x1b[?1049h\x1b[?7l\x1b[?25l";
constexpr std::string_view kLeaveSeq = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";

constexpr int kSignals[] = {SIGINT,   SIGTERM, SIGHUP,  SIGQUIT,
                            SIGWINCH, SIGTSTP, SIGCONT, SIGALRM};
static_assert(std::size(kSignals) == 8);
// An abort or a crash ends the program at once; the terminal is put back
// first, then the signal takes its course (a core dump, a sanitizer report).
constexpr int kFatalSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kFatalCount = static_cast<int>(std::size(kFatalSignals));

// Signal handlers take no argument, so what they need is global: whether
// the terminal is ours, the modes to put back or reapply, the flags ReadKey
// acts on and the pipe that wakes its poll(). Everything else lives in the
// TerminalBackend. The termios copies and fds are set before the handlers are
// installed and stay unchanged while they are.
//
// How a SIGINT/SIGTERM/SIGHUP/SIGQUIT ends the program: the handler only
// records it, wakes poll() and arms a one second alarm. ReadKey, which the
// program calls at least once per record in long runs and which is blocked
// in poll() otherwise, then puts the terminal back and calls exit(128+sig)
// so atexit work still runs. A poll in a long run answers Esc instead, so the
// run stops the way Esc stops it, with its files in order (a purge is rolled
// back), and the exit comes at the program's next wait for a key. If ReadKey
// does not come round within the second, or a second such signal arrives,
// the handler itself puts the terminal back with async-signal-safe calls
// only (write, tcsetattr) and _exit()s with the same status. A terminal that
// went away (EOF, EIO, POLLHUP) is taken as a hangup whose alarm ReadKey does
// not stop: with no one left to see the screen, a wind-down that keeps
// polling or drawing (every call failing at once) must not outlive the
// second, so the program ends within it whatever it is doing.
struct SignalShared {
  termios saved{};
  termios raw{};
  volatile std::sig_atomic_t active = 0;     // our modes are in force
  volatile std::sig_atomic_t suspended = 0;  // given back for a Ctrl-Z stop
  volatile std::sig_atomic_t exitSignal = 0;
  volatile std::sig_atomic_t resized = 0;
  volatile std::sig_atomic_t woken = 0;  // the pipe holds bytes to drain
  int wakeRead = -1;
  int wakeWrite = -1;
  bool atexitInstalled = false;
  struct sigaction fatalOld[kFatalCount] = {};
};
SignalShared g;

void WriteRaw(std::string_view s) {
  while (!s.empty()) {
    ssize_t n = write(STDOUT_FILENO, s.data(), s.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    s.remove_prefix(static_cast<size_t>(n));
  }
}

void Wake() {
  g.woken = 1;
  if (g.wakeWrite >= 0) {
    ssize_t ignored = write(g.wakeWrite, "x", 1);
    (void)ignored;  // a full pipe already wakes the poll
  }
}

// Async-signal-safe: used by the handlers, at exit and on normal returns.
void RestoreTty() {
  if (!g.active) return;
  g.active = 0;
  WriteRaw(kLeaveSeq);
  tcsetattr(STDIN_FILENO, TCSANOW, &g.saved);
}

void RestoreAtExit() { RestoreTty(); }

void OnExitSignal(int sig) {
  int savedErrno = errno;
  if (g.exitSignal != 0) {
    RestoreTty();
    _exit(128 + sig);
  }
  g.exitSignal = sig;
  Wake();
  alarm(1);
  errno = savedErrno;
}

void OnAlarm(int) {
  if (g.exitSignal != 0) {
    RestoreTty();
    _exit(128 + g.exitSignal);
  }
}

void OnFatal(int sig) {
  RestoreTty();
  for (int i = 0; i < kFatalCount; ++i) {
    if (kFatalSignals[i] == sig) sigaction(sig, &g.fatalOld[i], nullptr);
  }
  // Blocked while this handler runs, so it comes again, to the old action,
  // as soon as the handler returns (a fault would also simply recur).
  raise(sig);
}

void OnResize(int) {
  int savedErrno = errno;
  g.resized = 1;
  Wake();
  errno = savedErrno;
}

void OnContinue(int) {
  int savedErrno = errno;
  // Whoever ran while we were stopped may have changed the modes or screen.
  if (g.suspended) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g.raw);
    WriteRaw(kEnterSeq);
    g.active = 1;
    g.suspended = 0;
  } else if (g.active) {
    // Stopped by SIGSTOP: still on the alternate screen, which entering
    // again would clear and lose the cursor saved for the exit.
    tcsetattr(STDIN_FILENO, TCSANOW, &g.raw);
  }
  g.resized = 1;  // forces a full repaint
  Wake();
  errno = savedErrno;
}

// Ctrl-Z: give the shell a sane terminal, stop for real, and on SIGCONT
// (OnContinue) take the terminal back.
void OnStop(int) {
  int savedErrno = errno;
  if (g.active) {
    RestoreTty();
    g.suspended = 1;
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  struct sigaction ours {};
  sigaction(SIGTSTP, &dfl, &ours);
  raise(SIGTSTP);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);  // the stop happens here
  sigaction(SIGTSTP, &ours, nullptr);
  errno = savedErrno;
}

using Handler = void (*)(int);

Handler HandlerFor(int sig) {
  switch (sig) {
    case SIGWINCH: return OnResize;
    case SIGTSTP: return OnStop;
    case SIGCONT: return OnContinue;
    case SIGALRM: return OnAlarm;
    default: return OnExitSignal;
  }
}

std::int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Raw keys, but ISIG stays so Ctrl-C/Ctrl-Z/Ctrl-\ remain signals.
termios RawModeOf(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &=
      ~(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | INPCK | PARMRK);
  raw.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// The terminal is ours from here: what the handlers put back and reapply,
// and the pipe that wakes the poll, set before any handler is installed.
void TakeTerminal(const termios& saved, const termios& raw, const int fds[2]) {
  g.saved = saved;
  g.raw = raw;
  g.wakeRead = fds[0];
  g.wakeWrite = fds[1];
  g.exitSignal = 0;
  g.resized = 0;
  g.woken = 0;
  g.active = 1;
  if (!g.atexitInstalled) g.atexitInstalled = std::atexit(RestoreAtExit) == 0;
}

void InstallFatalHandlers() {
  for (int i = 0; i < kFatalCount; ++i) {
    struct sigaction sa {};
    sa.sa_handler = OnFatal;
    sigemptyset(&sa.sa_mask);
    sigaction(kFatalSignals[i], &sa, &g.fatalOld[i]);
  }
}

}  // namespace

TerminalBackend::~TerminalBackend() { Restore(); }

bool TerminalBackend::Start() {
  if (started_ || g.active || g.suspended) return false;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  if (!TerminalTypeUsable(std::getenv("TERM"))) return false;
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return false;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  const termios raw = RawModeOf(saved);
  // TCSANOW keeps keys typed before the start; they are the user's first.
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  TakeTerminal(saved, raw, fds);
  InstallSignalHandlers();
  InstallFatalHandlers();
  started_ = true;
  BeginScreen();
  return true;
}

void TerminalBackend::InstallSignalHandlers() {
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction sa {};
    sa.sa_handler = HandlerFor(kSignals[i]);
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: poll() must return with EINTR
    sigaction(kSignals[i], &sa, &oldActions_[i]);
    // A signal the caller chose to ignore (nohup) stays ignored.
    if (oldActions_[i].sa_handler == SIG_IGN && kSignals[i] != SIGALRM) {
      sigaction(kSignals[i], &oldActions_[i], nullptr);
    }
  }
}

void TerminalBackend::BeginScreen() {
  style_ = StyleFor(std::getenv("NO_COLOR"), EnvironmentCodeset());
  WriteRaw(kEnterSeq);
  shown_ = TerminalShown{};
  decoder_.Clear();
  std::int64_t now = NowNs();
  lastCheckNs_ = lastReadNs_ = now;
  stride_ = 1;
  countdown_ = 0;
  CheckSize();
  // Most emulators open at 80x24: ask once for 80x25 (a side that is already
  // bigger stays as it is); the resize that follows, if the emulator honours
  // the request, redraws the screen.
  if (tooSmall_) {
    Write("\x1b[8;" + std::to_string(std::max(rows_, kRows)) + ';' +
          std::to_string(std::max(cols_, kCols)) + 't');
  }
}

void TerminalBackend::Restore() {
  if (!started_) return;
  started_ = false;
  alarm(0);
  RestoreTty();
  g.suspended = 0;
  for (int i = 0; i < kSignalCount; ++i) {
    sigaction(kSignals[i], &oldActions_[i], nullptr);
  }
  for (int i = 0; i < kFatalCount; ++i)
    sigaction(kFatalSignals[i], &g.fatalOld[i], nullptr);
  close(g.wakeRead);
  close(g.wakeWrite);
  g.wakeRead = g.wakeWrite = -1;
}

void TerminalBackend::Finish(const Screen& finalScreen, bool keepPage) {
  if (!started_) return;
  int pendingSignal = g.exitSignal;
  Restore();
  if (keepPage) WriteRaw(RenderKeptPage(finalScreen, style_));
  if (pendingSignal != 0) std::exit(128 + pendingSignal);
}

void TerminalBackend::ExitWith(int status) {
  Restore();
  std::exit(status);
}

bool TerminalBackend::Ending() const {
  return endStatus_ != 0 || g.exitSignal != 0;
}

void TerminalBackend::Beep() {
  if (started_) Write("\a");
}

std::int64_t TerminalBackend::Ticks() { return NowNs() / kMs * 182 / 10000; }

int TerminalBackend::ReadKey(const Screen& screen, bool wait) {
  // Called once per record in long scans: this path must stay a decrement
  // and a look at the already decoded keys.
  if (!wait && --countdown_ > 0) {
    int key = 0;
    return decoder_.Next(key) ? key : 0;
  }
  return ReadKeySlow(screen, wait);
}

int TerminalBackend::ReadKeySlow(const Screen& screen, bool wait) {
  if (!started_) return wait ? KeyEnter : 0;
  std::int64_t now = NowNs();
  if (wait) {
    stride_ = 1;
  } else {
    std::int64_t since = now - lastCheckNs_;
    if (since < kMs / 10) {
      stride_ = std::min(kMaxStride, stride_ * 2);
    } else if (since > kMs / 2) {
      stride_ = static_cast<int>(
          std::max<std::int64_t>(1, stride_ * (kMs / 4) / since));
    }
  }
  lastCheckNs_ = now;
  countdown_ = stride_;

  for (;;) {
    HandleEvents();
    if (endStatus_ == 0 && (wait || now - lastReadNs_ >= kReadEvery))
      ReadInput(now);
    if (endStatus_ != 0) {
      if (wait) ExitWith(endStatus_);
      countdown_ = 0;  // every further poll comes back here
      return KeyEsc;
    }
    if (decoder_.Pending() && now - pendingSinceNs_ >= kEscWait) {
      decoder_.Timeout();
    }
    int key = 0;
    if (decoder_.Next(key)) {
      if (wait) Present(screen, now);
      return key;
    }
    if (!wait) {
      if (now - lastPresentNs_ >= kPresentEvery) Present(screen, now);
      return 0;
    }
    Present(screen, now);
    WaitForInput(now);
    now = NowNs();
  }
}

void TerminalBackend::TerminalLost() {
  if (endStatus_ != 0) return;
  endStatus_ = 128 + SIGHUP;
  if (g.exitSignal == 0) g.exitSignal = SIGHUP;
  alarm(1);
}

void TerminalBackend::HandleEvents() {
  if (g.exitSignal != 0 && endStatus_ == 0) {
    endStatus_ = 128 + g.exitSignal;
    alarm(0);  // ReadKey came round; the rest is the program's own wind-down
  }
  if (g.woken) {
    g.woken = 0;
    char drain[64];
    while (read(g.wakeRead, drain, sizeof drain) > 0) {
    }
  }
  if (g.resized) {
    g.resized = 0;
    CheckSize();
  }
}

void TerminalBackend::CheckSize() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0) {
    rows_ = ws.ws_row;
    cols_ = ws.ws_col;
  } else {
    rows_ = kRows;  // size unknown: assume it fits
    cols_ = kCols;
  }
  tooSmall_ = rows_ < kRows || cols_ < kCols;
  // Any resize may have moved or cleared what was drawn.
  shown_.known = false;
  lastPresentNs_ = 0;
  if (tooSmall_) Write(RenderTooSmall(rows_, cols_));
}

// Reads what the keyboard has sent, without blocking.
void TerminalBackend::ReadInput(std::int64_t now) {
  lastReadNs_ = now;
  pollfd in{STDIN_FILENO, POLLIN, 0};
  if (poll(&in, 1, 0) <= 0) return;
  if ((in.revents & POLLIN) == 0) {
    if (in.revents & (POLLHUP | POLLERR | POLLNVAL)) TerminalLost();
    return;
  }
  char buf[512];
  ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    TerminalLost();
    return;
  }
  decoder_.Feed(std::string_view(buf, static_cast<size_t>(n)));
  pendingSinceNs_ = now;
  if (tooSmall_) {
    int ignored = 0;
    while (decoder_.Next(ignored)) {
    }
  }
}

// Blocks until a key, a signal or the end of an escape sequence's wait.
void TerminalBackend::WaitForInput(std::int64_t now) {
  int timeoutMs = -1;
  if (decoder_.Pending()) {
    std::int64_t left = pendingSinceNs_ + kEscWait - now;
    timeoutMs =
        static_cast<int>(std::max<std::int64_t>(0, (left + kMs - 1) / kMs));
  }
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g.wakeRead, POLLIN, 0}};
  poll(fds, 2, timeoutMs);  // EINTR and timeouts are handled by the caller
}

void TerminalBackend::Present(const Screen& screen) {
  if (!started_) return;
  HandleEvents();  // a resize since the last look redraws everything
  Present(screen, NowNs());
}

void TerminalBackend::Present(const Screen& screen, std::int64_t now) {
  lastPresentNs_ = now;
  if (tooSmall_) return;
  Write(RenderChanges(shown_, screen, style_));
}

void TerminalBackend::Write(const std::string& bytes) {
  std::string_view s(bytes);
  while (!s.empty()) {
    ssize_t n = write(STDOUT_FILENO, s.data(), s.size());
    if (n > 0) {
      s.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      // A non-blocking terminal (the open file is shared with whoever set
      // it so): wait for room, but a hangup answers poll at once, and
      // looping on it would spin.
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      const int ready = poll(&out, 1, 1000);
      if (ready > 0 && (out.revents & POLLOUT) == 0) TerminalLost();
      if (ready <= 0 || (out.revents & POLLOUT) == 0) return;  // or stuck
    } else {
      TerminalLost();  // EIO: the terminal went away
      return;
    }
  }
}

}  // namespace tmx
