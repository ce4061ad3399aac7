// The program's own handling of SIGHUP, SIGTERM and SIGINT (the terminal's
// handlers, on a pty of the purge's own) at every step of a purge: however
// the signal comes, the program ends with 128 + its number only once the
// purge is whole or undone, with no note, work file or half-written note
// left; and the next start or purge keeps every record once, in one file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "files/safe_file.h"
#include "purge/purge_run.h"
#include "support/purge_logs.h"
#include "support/test_support.h"
#include "ui/terminal_backend.h"

namespace tmx {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// Lines alternately dated before and after 01-01-91, each one of a kind.
using Logs = test::PurgeLogs;

// Over 2 MB: the purge writes each half through its 1 MB buffer once before
// the copy ends, so signals land in the copy too.
const Logs& TheLogs() {
  static const Logs logs = test::MakePurgeLogs(16000);
  return logs;
}

// How the signal comes at the step: once; once, with the second the
// handler waits for running out in the same step (a sync that takes that
// long on a busy disk); or twice, as a user who presses Ctrl-C again.
enum class Way { Once, AlarmRunsOut, Twice };

struct Seam {
  int seen = 0;
  int at = -1;  // the step the signal comes at
  Way way = Way::Once;
  int signal = SIGHUP;
  bool beside = false;  // the log on another file system than TEMP.DAT
  // The first sync after the copy's writes, the purge file's: from this
  // step on the copy is over and a signal waits for the purge's end.
  bool copyWrote = false;
  int copyEnd = 0;
};
Seam seam;

void Step() {
  if (++seam.seen != seam.at) return;
  ::kill(::getpid(), seam.signal);
  if (seam.way == Way::AlarmRunsOut) ::kill(::getpid(), SIGALRM);
  if (seam.way == Way::Twice) ::kill(::getpid(), seam.signal);
}
ssize_t SignalledWrite(int fd, const void* data, std::size_t n) {
  Step();
  seam.copyWrote = seam.copyWrote || n > 4096;  // a note is smaller
  return ::write(fd, data, n);
}
int SignalledSync(int fd) {
  Step();
  if (seam.copyWrote && seam.copyEnd == 0) seam.copyEnd = seam.seen;
  return ::fsync(fd);
}
int SignalledRename(const char* from, const char* to) {
  Step();
  if (seam.beside && std::strcmp(from, kPurgeWorkFile) == 0) {
    errno = EXDEV;
    return -1;
  }
  return ::rename(from, to);
}
int SignalledUnlink(const char* path) {
  Step();
  return ::unlink(path);
}

PurgeFileOps Signalled() {
  PurgeFileOps ops;
  ops.files.write = SignalledWrite;
  ops.files.fsync = SignalledSync;
  ops.files.rename = SignalledRename;
  ops.files.unlink = SignalledUnlink;
  return ops;
}

// The purge on the terminal backend in a child whose terminal is the pty
// behind `master`, which the parent reads so the screen never blocks. The
// child ends as the program does: with 128 + the signal once one came.
int SignalledPurgeOnATerminal(const Seam& at) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    ADD_FAILURE() << "no pty";
    return -1;
  }
  const winsize size{25, 80, 0, 0};
  ::ioctl(master, TIOCSWINSZ, &size);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) ::_exit(90);
    ::dup2(slave, STDIN_FILENO);
    ::dup2(slave, STDOUT_FILENO);
    ::close(slave);
    ::close(master);
    ::setenv("TERM", "xterm", 1);
    TerminalBackend backend;
    if (!backend.Start()) ::_exit(91);
    Screen screen;
    screen.backend = &backend;
    seam = at;
    RunPurge(screen, test::TLogPurge(), Signalled());
    backend.Finish(screen, false);  // exits when a signal came
    ::_exit(0);
  }
  int status = -1;
  for (;;) {
    pollfd out{master, POLLIN, 0};
    char drain[4096];
    if (::poll(&out, 1, 5) > 0 && ::read(master, drain, sizeof drain) < 0 &&
        errno != EINTR && errno != EAGAIN && errno != EIO) {
      break;
    }
    if (::waitpid(child, &status, WNOHANG) == child) break;
  }
  ::close(master);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

// Files in the directory other than the log and the archive.
std::string OtherFiles() {
  std::string names;
  for (const auto& e : fs::directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    if (name != "T.LOG" && name != "OLD.LOG") names += name + " ";
  }
  return names;
}

// "old" (nothing purged) or "new" (the log holding the kept lines, the
// archive the purged ones after what it held) when every record is once in
// one file; else what the files hold.
std::string Holds() {
  const std::string log = ReadFile("T.LOG");
  const std::string archive = ReadFile("OLD.LOG");
  if (log == TheLogs().log && archive == "EARLIER\r\n") return "old";
  if (log == TheLogs().kept && archive == "EARLIER\r\n" + TheLogs().purged) {
    return "new";
  }
  return "a log of " + std::to_string(log.size()) + " bytes, an archive of " +
         std::to_string(archive.size());
}

// The file operations of a whole purge, counted.
Seam StepsOfAWholePurge(bool beside) {
  test::TempDir dir;
  WriteFile("T.LOG", TheLogs().log);
  WriteFile("OLD.LOG", "EARLIER\r\n");
  seam = {};
  seam.beside = beside;
  Screen s;
  EXPECT_EQ(RunPurge(s, test::TLogPurge(), Signalled()).outcome, PurgeOutcome::Done);
  return seam;
}

TEST(PurgeSignals, ASignalAtEveryStepEndsTheProgramOnlyOnceThePurgeIsWhole) {
  const int signals[] = {SIGHUP, SIGTERM, SIGINT};
  int trials = 0, leftBehind = 0, broken = 0, wrongStatus = 0;
  for (bool beside : {false, true}) {
    const Seam whole = StepsOfAWholePurge(beside);
    const int steps = whole.seen;
    ASSERT_GE(steps, 20) << "notes, appends, syncs, rename, removals";
    ASSERT_GT(whole.copyEnd, 10) << "the notes, then the copy's writes";
    for (Way way : {Way::Once, Way::AlarmRunsOut, Way::Twice}) {
      for (int step = 1; step <= steps; ++step) {
        test::TempDir dir;
        WriteFile("T.LOG", TheLogs().log);
        WriteFile("OLD.LOG", "EARLIER\r\n");
        const int sig = signals[step % 3];
        const int status = SignalledPurgeOnATerminal(
            {.at = step, .way = way, .signal = sig, .beside = beside});
        const std::string what =
            std::string(strsignal(sig)) + " at step " + std::to_string(step) +
            " of " + std::to_string(steps) +
            (way == Way::Once           ? ""
             : way == Way::AlarmRunsOut ? ", its second running out there"
                                        : ", twice") +
            (beside ? ", the log on another file system" : "");
        ++trials;
        wrongStatus += status != 128 + sig;
        EXPECT_EQ(status, 128 + sig) << what;
        // As the program ended: undone when the signal came before the copy
        // was over, else done; nothing left for a start to do.
        const std::string now = Holds(), left = OtherFiles();
        broken += now != "old" && now != "new";
        leftBehind += !left.empty();
        EXPECT_EQ(now, step < whole.copyEnd ? "old" : "new") << what;
        EXPECT_EQ(left, "") << what << ": left behind";
        // Then the next start, or the next purge, finds nothing to mend.
        if (step % 2 == 0) {
          EXPECT_EQ(FinishLeftoverPurge("T.LOG"), "") << what;
        } else {
          Screen s;
          const PurgeResult again = RunPurge(s, test::TLogPurge());
          EXPECT_EQ(again.outcome, PurgeOutcome::Done) << what;
          EXPECT_TRUE(again.messages.empty()) << what << ": "
                                              << again.messages.front();
        }
        const std::string then = Holds();
        EXPECT_TRUE(then == "old" || then == "new")
            << what << ", then a start or purge: " << then;
        EXPECT_EQ(OtherFiles(), "") << what << ", then a start or purge";
      }
    }
  }
  std::printf("%d of %d signalled purges left notes or files behind, %d "
              "ended with the files not whole, %d with another status\n",
              leftBehind, trials, broken, wrongStatus);
}

}  // namespace
}  // namespace tmx
