// The purge under failing writes, syncs and renames, a full device, and a
// kill at any moment: the log is always whole, old or new, and no purged
// line is lost or archived twice.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "files/safe_file.h"
#include "purge/purge_log.h"
#include "support/purge_logs.h"
#include "support/test_support.h"
#include "ui/screen_dump.h"

namespace tmx {
namespace {

namespace fs = std::filesystem;
using test::Dump;
using test::ReadFile;
using test::WriteFile;

// Lines alternately dated before and after 01-01-91.
using Logs = test::PurgeLogs;

// 6.6 MB, so the copy writes through its buffers several times.
const Logs& BigLog() {
  static const Logs logs = test::MakePurgeLogs(40000);
  return logs;
}

// The injected failures: the n-th call of a kind fails with the given errno.
struct Injected {
  int failWriteAt = -1, writeError = ENOSPC, writes = 0;
  int failSyncAt = -1, syncs = 0;
  int renameError = 0;       // every rename of TEMP.DAT fails with it
  int failBesideRename = 0;  // and then the rename of the copy beside the log
  bool failCopyBeside = false;  // the first write after the rename fails
};
Injected g;

ssize_t FaultyWrite(int fd, const void* data, std::size_t n) {
  if (++g.writes == g.failWriteAt) {
    errno = g.writeError;
    return -1;
  }
  return ::write(fd, data, n);
}
int FaultySync(int fd) {
  if (++g.syncs == g.failSyncAt) {
    errno = EIO;
    return -1;
  }
  return ::fsync(fd);
}
int FaultyRename(const char* from, const char* to) {
  bool work = std::strcmp(from, kPurgeWorkFile) == 0;
  bool beside = std::strstr(from, "T.LOG.tmp-") != nullptr;
  int error = work ? g.renameError : beside ? g.failBesideRename : 0;
  if (error != 0) {
    if (work && g.failCopyBeside) g.failWriteAt = g.writes + 1;
    errno = error;
    return -1;
  }
  return ::rename(from, to);
}

PurgeFileOps Faulty() {
  PurgeFileOps ops;
  ops.files.write = FaultyWrite;
  ops.files.fsync = FaultySync;
  ops.files.rename = FaultyRename;
  return ops;
}

// Files in the directory other than the log, the archive and `also`.
int OtherFiles(const std::string& also = "") {
  int n = 0;
  for (const auto& e : fs::directory_iterator(".")) {
    std::string name = e.path().filename().string();
    n += name != "T.LOG" && name != "OLD.LOG" && name != also;
  }
  return n;
}

struct FaultCase {
  const char* name;
  Injected inject;
  const char* message;
};

// How many writes a whole purge of the big log makes.
int WritesOfAWholePurge() {
  test::TempDir dir;
  WriteFile("T.LOG", BigLog().log);
  g = {};
  Screen s;
  EXPECT_EQ(RunPurge(s, test::TLogPurge(), Faulty()).outcome, PurgeOutcome::Done);
  return g.writes;
}

TEST(PurgeFaults, AFailedWriteSyncOrRenameLeavesTheLogAndTheArchiveAsTheyWere) {
  const int writes = WritesOfAWholePurge();
  ASSERT_GE(writes, 6) << "the copy should write through its buffers";
  const FaultCase cases[] = {
      {"first write",
       {.failWriteAt = 1},
       "CANNOT BE WRITTEN: NO SPACE LEFT ON DEVICE"},
      {"a write mid-copy",
       {.failWriteAt = writes / 2},
       "CANNOT BE WRITTEN: NO SPACE LEFT ON DEVICE"},
      {"the last write",
       {.failWriteAt = writes},
       "CANNOT BE WRITTEN: NO SPACE LEFT ON DEVICE"},
      {"an I/O error",
       {.failWriteAt = 2, .writeError = EIO},
       "CANNOT BE WRITTEN: INPUT/OUTPUT ERROR"},
      {"the archive's sync",
       {.failSyncAt = 1},
       "CANNOT BE WRITTEN: INPUT/OUTPUT ERROR"},
      {"the work file's sync",
       {.failSyncAt = 2},
       "CANNOT BE WRITTEN: INPUT/OUTPUT ERROR"},
      {"the rename",
       {.renameError = EACCES},
       "CANNOT BE REPLACED: PERMISSION DENIED"},
      {"the copy beside the log",
       {.renameError = EXDEV, .failCopyBeside = true},
       "NO ROOM FOR THE NEW LOG BESIDE T.LOG."},
      {"the rename of the copy",
       {.renameError = EXDEV, .failBesideRename = EROFS},
       "CANNOT BE REPLACED: READ-ONLY FILE SYSTEM"},
  };
  for (const FaultCase& c : cases) {
    test::TempDir dir;
    WriteFile("T.LOG", BigLog().log);
    WriteFile("OLD.LOG", "EARLIER\r\n");
    g = c.inject;
    Screen s;
    PurgeResult r = RunPurge(s, test::TLogPurge(), Faulty());
    EXPECT_EQ(r.outcome, PurgeOutcome::Failed) << c.name;
    ASSERT_EQ(r.messages.size(), 2u) << c.name;
    EXPECT_NE(r.messages[0].find(c.message), std::string::npos)
        << c.name << ": " << r.messages[0];
    EXPECT_EQ(r.messages[1], "NOTHING PURGED: THE LOG FILE IS UNCHANGED.");
    EXPECT_TRUE(ReadFile("T.LOG") == BigLog().log) << c.name;
    EXPECT_EQ(ReadFile("OLD.LOG"), "EARLIER\r\n") << c.name;
    EXPECT_EQ(OtherFiles(), 0) << c.name << ": TEMP.DAT or a copy left behind";
  }
  g = {};
}

TEST(PurgeFaults, ALogOnAnotherFileSystemIsReplacedByWayOfACopyBesideIt) {
  test::TempDir dir;
  WriteFile("T.LOG", BigLog().log);
  ASSERT_EQ(::chmod("T.LOG", 0604), 0);
  g = {.renameError = EXDEV};
  Screen s;
  PurgeResult r = RunPurge(s, test::TLogPurge(), Faulty());
  g = {};
  EXPECT_EQ(r.outcome, PurgeOutcome::Done);
  EXPECT_TRUE(ReadFile("T.LOG") == BigLog().kept);
  EXPECT_TRUE(ReadFile("OLD.LOG") == BigLog().purged);
  EXPECT_EQ(OtherFiles(), 0);
  struct stat st {};
  ASSERT_EQ(::stat("T.LOG", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
}

// A device cannot be cut back, so it cannot take the purged lines; and a
// TEMP.DAT link is never followed.
TEST(PurgeFaults, AFullDeviceAsTheArchiveOrTheWorkFile) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  for (const char* full : {"archive", "work file"}) {
    test::HeadlessApp h;
    h.app.cfg[1] = "T.LOG";
    WriteFile("T.LOG", "9012300800\r\n9101010800\r\n");
    if (std::string(full) == "archive") {
      h.app.purge.file = "/dev/full";  // typed letters would be upper case
    } else {
      h.app.purge.file = "OLD.LOG";
      fs::create_symlink("/dev/full", "TEMP.DAT");
    }
    h.keys.Push("010191<enter><enter><poll><poll>x");
    PurgeLog(h.app);
    const std::string message =
        std::string(full) == "archive"
            ? "FILE /dev/full IS NOT A REGULAR FILE."
            : "WORK FILE TEMP.DAT IS A LINK: LEFT ALONE.";
    EXPECT_EQ(RowText(h.app.screen, 4).substr(0, message.size()), message)
        << full << Dump(h.app.screen);
    EXPECT_EQ(ReadFile("T.LOG"), "9012300800\r\n9101010800\r\n") << full;
    EXPECT_FALSE(fs::exists("OLD.LOG")) << full;
    EXPECT_EQ(RowText(h.app.screen, 25, 1, 29),
              "◄ PRESS ANY KEY TO CONTINUE ►");
  }
}

// Runs the purge in a child process and kills it after `delay`; returns how
// long the child lived when it was not killed in time.
std::chrono::microseconds PurgeInChild(std::chrono::microseconds delay,
                                       bool besideLog) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid < 0) {  // never kill(-1, ...)
    ADD_FAILURE() << "fork failed";
    return {};
  }
  if (pid == 0) {
    g = {};
    if (besideLog) g.renameError = EXDEV;
    Screen s;
    PurgeResult r = RunPurge(s, test::TLogPurge(), Faulty());
    ::_exit(r.outcome == PurgeOutcome::Done ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() - start >= delay) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  return std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
}

// What the program does at its start: an interrupted purge is finished and
// its own temporary files go.
void Restart() {
  FinishLeftoverPurge("T.LOG");
  RemoveLeftovers("T.LOG");
  RemoveLeftovers(PurgeIntentName("T.LOG"));
}

// After a restart every old record is in exactly one of the two files, once:
// either nothing was purged, or the log holds the kept lines and the archive
// the purged ones; and nothing else is left in the directory.
void ExpectWhole(const Logs& logs, bool archiveBefore,
                 const std::string& what) {
  const std::string before = archiveBefore ? "EARLIER\r\n" : "";
  const std::string log = ReadFile("T.LOG");
  const bool purged = log != logs.log;
  if (purged) {
    ASSERT_TRUE(log == logs.kept) << "a broken log " << what;
    ASSERT_TRUE(ReadFile("OLD.LOG") == before + logs.purged)
        << "archive " << what;
  } else if (archiveBefore) {
    ASSERT_TRUE(ReadFile("OLD.LOG") == before) << "records twice " << what;
  } else {
    ASSERT_FALSE(fs::exists("OLD.LOG")) << "a new archive left " << what;
  }
  ASSERT_EQ(OtherFiles(), 0) << "left behind " << what;
}

TEST(PurgeFaults, AKillAtAnyMomentThenARestartLeavesEveryRecordInOneFileOnce) {
  // Small enough for hundreds of runs, big enough for the copy to take a while.
  static const Logs logs = test::MakePurgeLogs(3000);
  for (bool besideLog : {false, true}) {
    test::TempDir dir;
    WriteFile("T.LOG", logs.log);
    // One run that is never killed tells how long a purge takes here.
    auto whole = PurgeInChild(std::chrono::seconds(30), besideLog);
    ASSERT_TRUE(ReadFile("T.LOG") == logs.kept);
    std::mt19937 rng(besideLog ? 7 : 11);
    std::uniform_int_distribution<long> at(0, whole.count() * 6 / 5);
    int oldLogs = 0, newLogs = 0;
    const int trials = 150;
    for (int i = 0; i < trials; ++i) {
      for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
      WriteFile("T.LOG", logs.log);
      const bool archiveBefore = i % 2 == 0;
      if (archiveBefore) WriteFile("OLD.LOG", "EARLIER\r\n");
      // The first kill comes before anything is done, the last after it all.
      long delay = i == 0 ? 0 : i == trials - 1 ? whole.count() * 3 : at(rng);
      PurgeInChild(std::chrono::microseconds(delay), besideLog);
      Restart();
      ExpectWhole(logs, archiveBefore,
                  "after a kill at " + std::to_string(delay) + " us");
      (ReadFile("T.LOG") == logs.log ? oldLogs : newLogs)++;
    }
    EXPECT_GT(oldLogs, 0);
    EXPECT_GT(newLogs, 0);
  }
}

// Every file operation of a purge, in turn: the program stops dead just
// before it, just after it, or the operation fails; then the program starts
// again. Whatever the step (the intent's write, sync and rename, an append,
// a sync, the rename over the log, the removal of the intent), the records
// come out in one file each, once.
int opsSeen = 0;
int stopAt = -1;
enum class Stop { Before, After, Fail } stopHow = Stop::Before;

bool Step() {
  if (++opsSeen != stopAt) return true;
  if (stopHow == Stop::Before) ::_exit(9);
  return stopHow == Stop::After;
}
void AfterStep() {
  if (opsSeen == stopAt && stopHow == Stop::After) ::_exit(9);
}
ssize_t StepWrite(int fd, const void* data, std::size_t n) {
  if (!Step()) {
    errno = ENOSPC;
    return -1;
  }
  ssize_t w = ::write(fd, data, n);
  AfterStep();
  return w;
}
int StepSync(int fd) {
  if (!Step()) {
    errno = EIO;
    return -1;
  }
  int r = ::fsync(fd);
  AfterStep();
  return r;
}
int StepRename(const char* from, const char* to) {
  if (!Step()) {
    errno = EIO;
    return -1;
  }
  int r = ::rename(from, to);
  AfterStep();
  return r;
}
int StepUnlink(const char* path) {
  if (!Step()) {
    errno = EIO;
    return -1;
  }
  int r = ::unlink(path);
  AfterStep();
  return r;
}

PurgeFileOps Steps() {
  PurgeFileOps ops;
  ops.files = FileOps{StepWrite, StepSync, StepRename, StepUnlink};
  return ops;
}

TEST(PurgeFaults, AStopOrAFailureAtEachStepThenARestartLosesNothing) {
  static const Logs logs = test::MakePurgeLogs(200);
  test::TempDir dir;
  // How many file operations a whole purge makes.
  WriteFile("T.LOG", logs.log);
  WriteFile("OLD.LOG", "EARLIER\r\n");
  opsSeen = 0;
  stopAt = -1;
  Screen s;
  ASSERT_EQ(RunPurge(s, test::TLogPurge(), Steps()).outcome, PurgeOutcome::Done);
  const int steps = opsSeen;
  ASSERT_GE(steps, 8) << "intent, appends, syncs, rename, intent removal";
  for (Stop how : {Stop::Before, Stop::After, Stop::Fail}) {
    for (int step = 1; step <= steps; ++step) {
      for (bool archiveBefore : {true, false}) {
        for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
        WriteFile("T.LOG", logs.log);
        if (archiveBefore) WriteFile("OLD.LOG", "EARLIER\r\n");
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
          opsSeen = 0;
          stopAt = step;
          stopHow = how;
          Screen cs;
          RunPurge(cs, test::TLogPurge(), Steps());
          ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        Restart();
        ExpectWhole(logs, archiveBefore,
                    "at step " + std::to_string(step) + " of " +
                        std::to_string(steps) +
                        (how == Stop::Before  ? " (stopped before it)"
                         : how == Stop::After ? " (stopped after it)"
                                              : " (it failed)"));
      }
    }
  }
}

// The next purge finishes what a stopped one left before it starts: the
// records are purged once, whatever step the first one stopped at.
TEST(PurgeFaults, APurgeAfterAStoppedOneFinishesItFirst) {
  static const Logs logs = test::MakePurgeLogs(200);
  test::TempDir dir;
  for (int step = 1; step <= 12; ++step) {
    for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
    WriteFile("T.LOG", logs.log);
    WriteFile("OLD.LOG", "EARLIER\r\n");
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      opsSeen = 0;
      stopAt = step;
      stopHow = Stop::Before;
      Screen cs;
      RunPurge(cs, test::TLogPurge(), Steps());
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Screen s;
    EXPECT_EQ(RunPurge(s, test::TLogPurge()).outcome, PurgeOutcome::Done) << step;
    const std::string log = ReadFile("T.LOG");
    EXPECT_TRUE(log == logs.kept) << step;
    EXPECT_TRUE(ReadFile("OLD.LOG") == "EARLIER\r\n" + logs.purged) << step;
    EXPECT_EQ(OtherFiles(), 0) << step;
  }
}

// A purge of another log into the same purge file, after a stopped one and
// before any restart, first undoes the stopped one: its cut back can then
// never take the second purge's lines, and no record is in two files.
TEST(PurgeFaults, APurgeOfAnotherLogIntoTheSameFileFinishesTheStoppedOneFirst) {
  static const Logs logs = test::MakePurgeLogs(100);
  test::TempDir dir;
  WriteFile("T.LOG", logs.log);
  WriteFile("B.LOG", "8912300800\r\n9101010800\r\n");
  WriteFile("OLD.LOG", "EARLIER\r\n");
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    opsSeen = 0;
    // After the appends, the syncs and the intent of the finished copy,
    // before the rename over the log.
    stopAt = 17;
    stopHow = Stop::Before;
    Screen cs;
    RunPurge(cs, test::TLogPurge(), Steps());
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(ReadFile("OLD.LOG") != "EARLIER\r\n")
      << "the stopped purge appended";
  PurgeRequest other = test::TLogPurge();
  other.logName = "B.LOG";
  Screen s;
  EXPECT_EQ(RunPurge(s, other).outcome, PurgeOutcome::Done);
  Restart();  // then the program starts again with T.LOG
  EXPECT_TRUE(ReadFile("T.LOG") == logs.log);
  EXPECT_EQ(ReadFile("B.LOG"), "9101010800\r\n");
  EXPECT_EQ(ReadFile("OLD.LOG"), "EARLIER\r\n8912300800\r\n");
  EXPECT_EQ(OtherFiles("B.LOG"), 0);
}

// The work file of a purge that is still running (of another log, from the
// same directory) is locked: finishing an interrupted purge leaves it alone.
TEST(PurgeFaults, FinishingAStoppedPurgeLeavesAWorkFileInUseAlone) {
  static const Logs logs = test::MakePurgeLogs(100);
  test::TempDir dir;
  WriteFile("T.LOG", logs.log);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    opsSeen = 0;
    // After the intent (twice) and its note (write, sync, rename each) and
    // the appends.
    stopAt = 12;
    stopHow = Stop::Before;
    Screen cs;
    RunPurge(cs, test::TLogPurge(), Steps());
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(fs::exists(kPurgeWorkFile));
  int held = ::open(kPurgeWorkFile, O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  Restart();
  EXPECT_TRUE(fs::exists(kPurgeWorkFile)) << "a work file in use was removed";
  EXPECT_TRUE(ReadFile("T.LOG") == logs.log);
  ::close(held);
}

// A link planted under TEMP.DAT's name while the purge runs is never renamed
// over the log.
int workSyncs = 0;
int SyncThenPlantALink(int fd) {
  int r = ::fsync(fd);
  // The syncs: the intent's (twice), its note's, the archive's, then
  // TEMP.DAT's.
  if (++workSyncs == 5) {
    ::rename(kPurgeWorkFile, "MOVED.DAT");
    ::symlink("VICTIM", kPurgeWorkFile);
  }
  return r;
}

TEST(PurgeFaults, ALinkPlantedAsTheWorkFileDuringThePurgeNeverReplacesTheLog) {
  static const Logs logs = test::MakePurgeLogs(100);
  test::TempDir dir;
  WriteFile("T.LOG", logs.log);
  WriteFile("VICTIM", "NOT A LOG\r\n");
  workSyncs = 0;
  PurgeFileOps ops;
  ops.files.fsync = SyncThenPlantALink;
  Screen s;
  PurgeResult r = RunPurge(s, test::TLogPurge(), ops);
  EXPECT_EQ(r.outcome, PurgeOutcome::Failed);
  ASSERT_FALSE(r.messages.empty());
  EXPECT_EQ(r.messages[0], "WORK FILE TEMP.DAT WAS REPLACED DURING THE PURGE.");
  EXPECT_FALSE(fs::is_symlink("T.LOG"));
  EXPECT_TRUE(ReadFile("T.LOG") == logs.log);
  EXPECT_EQ(ReadFile("VICTIM"), "NOT A LOG\r\n");
  EXPECT_FALSE(fs::exists("OLD.LOG"));  // the archive made for it is gone again
  EXPECT_TRUE(fs::is_symlink(kPurgeWorkFile));  // not ours: left alone
}

// A signal between the end of the copy and the removal of the intent (here
// two Ctrl-C's during the archive's sync, the second of which ends the
// program at once) waits until the purge is whole.
int syncs = 0;
int SyncWithCtrlC(int fd) {
  // The first syncs are the intent's (before and after the files are made)
  // and its note's, before the copy; the fourth the archive's.
  if (++syncs == 4) {
    ::raise(SIGINT);
    ::raise(SIGINT);
  }
  return ::fsync(fd);
}

TEST(PurgeFaults, SignalsWaitUntilThePurgeIsWhole) {
  static const Logs logs = test::MakePurgeLogs(200);
  test::TempDir dir;
  WriteFile("T.LOG", logs.log);
  pid_t pid = ::fork();
  if (pid == 0) {
    // As the terminal's handler does for a second signal: end at once.
    std::signal(SIGINT, [](int) { ::_exit(130); });
    PurgeFileOps ops;
    ops.files.fsync = SyncWithCtrlC;
    Screen cs;
    RunPurge(cs, test::TLogPurge(), ops);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130) << "the signal was taken afterwards";
  // No restart: the purge finished before the program ended.
  EXPECT_TRUE(ReadFile("T.LOG") == logs.kept);
  EXPECT_TRUE(ReadFile("OLD.LOG") == logs.purged);
  EXPECT_EQ(OtherFiles(), 0);
}

}  // namespace
}  // namespace tmx
