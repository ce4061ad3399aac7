#include "ui/terminal_backend.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "ui/screen.h"

namespace tmx {
namespace {

// What the program is doing when its terminal goes away.
enum class Doing { WaitingForKey, Polling, Drawing };

// In a child whose stdin and stdout are a new pty's side (left non-blocking
// when nonBlocking: the open file is shared with whoever else runs on the
// terminal, and one of them may have set it): the backend starts, the pty's
// other side is closed, and the program goes on doing `doing`. Returns the
// child's exit status, or -1 when it had not ended within ten seconds.
int StatusAfterTerminalLost(Doing doing, bool nonBlocking) {
  const pid_t child = fork();
  if (child == 0) {
    alarm(0);
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) _exit(90);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) _exit(91);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    close(slave);
    if (nonBlocking) fcntl(STDIN_FILENO, F_SETFL, O_RDWR | O_NONBLOCK);
    setenv("TERM", "xterm", 1);
    signal(SIGHUP, SIG_IGN);  // as under nohup: the lost terminal alone ends it
    TerminalBackend backend;
    if (!backend.Start()) _exit(92);
    Screen screen;
    ClearScreen(screen);
    screen.backend = &backend;
    close(master);
    for (int round = 0;; ++round) {
      ScreenWriter(screen, std::to_string(round), 1, 1, ColourNormal);
      if (doing == Doing::WaitingForKey) WaitKey(screen);
      if (doing == Doing::Polling) PollKey(screen);
      if (doing == Doing::Drawing) PresentScreen(screen);
    }
  }
  for (int i = 0; i < 1000; ++i) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
    const timespec tenMs{0, 10'000'000};
    nanosleep(&tenMs, nullptr);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return -1;
}

// Whatever the program waits for or loops on when the terminal goes away,
// it ends with 129 as on a hangup, not spinning on calls that fail at once.
TEST(TerminalBackend, ALostTerminalEndsTheProgramWhateverItDoes) {
  for (bool nonBlocking : {false, true}) {
    for (Doing doing : {Doing::WaitingForKey, Doing::Polling, Doing::Drawing}) {
      SCOPED_TRACE(testing::Message() << "doing " << static_cast<int>(doing)
                                      << (nonBlocking ? ", non-blocking" : ""));
      EXPECT_EQ(StatusAfterTerminalLost(doing, nonBlocking), 129);
    }
  }
}

}  // namespace
}  // namespace tmx
