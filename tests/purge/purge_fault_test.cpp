// The purge under failing writes, syncs and renames, a full device, and a
// kill at any moment: the log is always whole, old or new, and no purged
// line is lost or archived twice.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "purge/purge_log.h"
#include "support/test_support.h"
#include "ui/screen_dump.h"

namespace tmx {
namespace {

namespace fs = std::filesystem;
using test::Dump;
using test::ReadFile;
using test::WriteFile;

// Lines alternately dated before and after 01-01-91.
struct Logs {
  std::string log, purged, kept;
};
Logs MakeLogs(int pairs) {
  Logs l;
  for (int i = 0; i < pairs; ++i) {
    std::string tail = "  PROGRAM " + std::to_string(i) + std::string(50, 'X') + "\r\n";
    l.log += "9012301000000100" + tail + "9101021000000100" + tail;
    l.purged += "9012301000000100" + tail;
    l.kept += "9101021000000100" + tail;
  }
  return l;
}

// 6.6 MB, so the copy writes through its buffers several times.
const Logs& BigLog() {
  static const Logs logs = MakeLogs(40000);
  return logs;
}

PurgeRequest Request() {
  PurgeRequest r;
  r.logName = "T.LOG";
  r.purgeName = "OLD.LOG";
  r.cutoff = 910101;
  return r;
}

// The injected failures: the n-th call of a kind fails with the given errno.
struct Injected {
  int failWriteAt = -1, writeError = ENOSPC, writes = 0;
  int failSyncAt = -1, syncs = 0;
  int renameError = 0;         // every rename of TEMP.DAT fails with it
  int failBesideRename = 0;    // and then the rename of the copy beside the log
  bool failCopyBeside = false; // the first write after the rename fails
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
  EXPECT_EQ(RunPurge(s, Request(), Faulty()).outcome, PurgeOutcome::Done);
  return g.writes;
}

TEST(PurgeFaults, AFailedWriteSyncOrRenameLeavesTheLogAndTheArchiveAsTheyWere) {
  const int writes = WritesOfAWholePurge();
  ASSERT_GE(writes, 6) << "the copy should write through its buffers";
  const FaultCase cases[] = {
      {"first write", {.failWriteAt = 1}, "CANNOT BE WRITTEN: NO SPACE LEFT ON DEVICE"},
      {"a write mid-copy", {.failWriteAt = writes / 2}, "CANNOT BE WRITTEN: NO SPACE LEFT ON DEVICE"},
      {"the last write", {.failWriteAt = writes}, "CANNOT BE WRITTEN: NO SPACE LEFT ON DEVICE"},
      {"an I/O error", {.failWriteAt = 2, .writeError = EIO}, "CANNOT BE WRITTEN: INPUT/OUTPUT ERROR"},
      {"the archive's sync", {.failSyncAt = 1}, "CANNOT BE WRITTEN: INPUT/OUTPUT ERROR"},
      {"the work file's sync", {.failSyncAt = 2}, "CANNOT BE WRITTEN: INPUT/OUTPUT ERROR"},
      {"the rename", {.renameError = EACCES}, "CANNOT BE REPLACED: PERMISSION DENIED"},
      {"the copy beside the log", {.renameError = EXDEV, .failCopyBeside = true},
       "NO ROOM FOR THE NEW LOG BESIDE T.LOG."},
      {"the rename of the copy", {.renameError = EXDEV, .failBesideRename = EROFS},
       "CANNOT BE REPLACED: READ-ONLY FILE SYSTEM"},
  };
  for (const FaultCase& c : cases) {
    test::TempDir dir;
    WriteFile("T.LOG", BigLog().log);
    WriteFile("OLD.LOG", "EARLIER\r\n");
    g = c.inject;
    Screen s;
    PurgeResult r = RunPurge(s, Request(), Faulty());
    EXPECT_EQ(r.outcome, PurgeOutcome::Failed) << c.name;
    ASSERT_EQ(r.messages.size(), 2u) << c.name;
    EXPECT_NE(r.messages[0].find(c.message), std::string::npos) << c.name << ": " << r.messages[0];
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
  PurgeResult r = RunPurge(s, Request(), Faulty());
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
    const std::string message = std::string(full) == "archive"
                                    ? "FILE /dev/full IS NOT A REGULAR FILE."
                                    : "WORK FILE TEMP.DAT IS A LINK: LEFT ALONE.";
    EXPECT_EQ(RowText(h.app.screen, 4).substr(0, message.size()), message)
        << full << Dump(h.app.screen);
    EXPECT_EQ(ReadFile("T.LOG"), "9012300800\r\n9101010800\r\n") << full;
    EXPECT_FALSE(fs::exists("OLD.LOG")) << full;
    EXPECT_EQ(RowText(h.app.screen, 25, 1, 29), "◄ PRESS ANY KEY TO CONTINUE ►");
  }
}

// Runs the purge in a child process and kills it after `delay`; returns how
// long the child lived when it was not killed in time.
std::chrono::microseconds PurgeInChild(std::chrono::microseconds delay, bool besideLog) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    g = {};
    if (besideLog) g.renameError = EXDEV;
    Screen s;
    PurgeResult r = RunPurge(s, Request(), Faulty());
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

TEST(PurgeFaults, AKillAtAnyMomentLeavesTheWholeOldLogOrTheWholeNewOne) {
  for (bool besideLog : {false, true}) {
    test::TempDir dir;
    // Small enough for many runs, big enough for the copy to take a while.
    static const Logs logs = MakeLogs(8000);
    WriteFile("T.LOG", logs.log);
    // One run that is never killed tells how long a purge takes here.
    auto whole = PurgeInChild(std::chrono::seconds(30), besideLog);
    ASSERT_TRUE(ReadFile("T.LOG") == logs.kept);
    std::mt19937 rng(besideLog ? 7 : 11);
    std::uniform_int_distribution<long> at(0, whole.count() * 6 / 5);
    int oldLogs = 0, newLogs = 0;
    for (int i = 0; i < 60; ++i) {
      for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
      WriteFile("T.LOG", logs.log);
      WriteFile("OLD.LOG", "EARLIER\r\n");
      // The first kill comes before anything is done, the last after it all.
      long delay = i == 0 ? 0 : i == 59 ? whole.count() * 3 : at(rng);
      PurgeInChild(std::chrono::microseconds(delay), besideLog);
      std::string log = ReadFile("T.LOG");
      if (log == logs.log) {
        ++oldLogs;
      } else {
        ASSERT_TRUE(log == logs.kept) << "a broken log after " << delay << " us";
        // The archive was complete on disk before the log lost its lines.
        ASSERT_TRUE(ReadFile("OLD.LOG") == "EARLIER\r\n" + logs.purged) << delay;
        ++newLogs;
      }
    }
    EXPECT_GT(oldLogs, 0);
    EXPECT_GT(newLogs, 0);
  }
}

}  // namespace
}  // namespace tmx
