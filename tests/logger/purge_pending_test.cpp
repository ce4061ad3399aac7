// Every writer of the log and an interrupted purge: whatever step the purge
// was killed at, the next append or import finishes it first under the
// log's lock, so after the next start every record is in one file, once;
// and an intent another user planted is never acted on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "files/pending_note.h"
#include "files/purge_intent.h"
#include "files/safe_file.h"
#include "logger/import.h"
#include "logger/log_file.h"
#include "logger/log_record.h"
#include "logger/logger_test_support.h"
#include "purge/purge_run.h"
#include "support/purge_logs.h"
#include "support/test_support.h"

namespace tmx::logger {
namespace {

namespace fs = std::filesystem;
using tmx::test::ReadFile;
using tmx::test::TempDir;
using tmx::test::WriteFile;

// Lines alternately dated before and after 01-01-91, each one of a kind.
using Logs = tmx::test::PurgeLogs;

// The file operations of a purge in a child, counted; at step stopAt the
// child dies just before or just after it.
int opsSeen = 0;
int stopAt = -1;
bool stopAfter = false;
// The log on another file system than TEMP.DAT, which the purge then copies
// beside the log; and the step of the rename that put the new log in place.
bool beside = false;
int commitStep = 0;
bool Step() {
  if (++opsSeen == stopAt && !stopAfter) ::_exit(9);
  return true;
}
void AfterStep() {
  if (opsSeen == stopAt && stopAfter) ::_exit(9);
}
ssize_t StepWrite(int fd, const void* data, std::size_t n) {
  Step();
  const ssize_t w = ::write(fd, data, n);
  AfterStep();
  return w;
}
int StepSync(int fd) {
  Step();
  const int r = ::fsync(fd);
  AfterStep();
  return r;
}
int StepRename(const char* from, const char* to) {
  Step();
  if (beside && std::string_view(from) == kPurgeWorkFile) {
    errno = EXDEV;
    return -1;
  }
  const int r = ::rename(from, to);
  if (r == 0 && fs::path(to).filename() == "T.LOG") commitStep = opsSeen;
  AfterStep();
  return r;
}
int StepUnlink(const char* path) {
  Step();
  const int r = ::unlink(path);
  AfterStep();
  return r;
}

PurgeFileOps Steps() {
  PurgeFileOps ops;
  ops.files = FileOps{StepWrite, StepSync, StepRename, StepUnlink};
  return ops;
}

// Runs a purge that dies at the step; -1: one that is never stopped.
// Returns how many steps it went through.
int PurgeStoppedAt(int step, bool after) {
  const pid_t pid = ::fork();
  if (pid < 0) return 0;
  if (pid == 0) {
    opsSeen = 0;
    stopAt = step;
    stopAfter = after;
    Screen s;
    RunPurge(s, tmx::test::TLogPurge(), Steps());
    ::_exit(100 + std::min(opsSeen, 100));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) - 100 : 0;
}

// What tmxreport does at its start.
void Start() {
  FinishLeftoverPurge("T.LOG");
  RemoveLeftovers("T.LOG");
  RemoveLeftovers(PurgeIntentName("T.LOG"));
}

// How often each line is in the log and the purge file together.
std::map<std::string, int> LineCounts() {
  std::map<std::string, int> counts;
  for (const char* file : {"T.LOG", "OLD.LOG"}) {
    std::istringstream in(ReadFile(file));
    for (std::string line; std::getline(in, line);) ++counts[line];
  }
  return counts;
}

constexpr std::time_t kNewRecord = 663069600;  // 1991-01-05 10:00 UTC

// The two kinds of writer: an append (tmxlog run) and an import's merge.
bool Write(bool import, std::string& error, std::string& notice) {
  if (!import) {
    return AppendLine("T.LOG", *RunRecordLine(kNewRecord, 60, "NEW RECORD"),
                      &error, &notice);
  }
  ParsedEntries parsed;
  AddRun(parsed, kNewRecord, 60, "NEW RECORD");
  ImportCounts counts;
  return MergeIntoLog("T.LOG", parsed, false, counts, &error, &notice) &&
         counts.added == 1;
}

int OtherFiles() {
  int n = 0;
  for (const auto& e : fs::directory_iterator("."))
    n += e.path().filename() != "T.LOG" && e.path().filename() != "OLD.LOG";
  return n;
}

TEST(PurgePending, AKillAtEachStepThenAWriterThenAStartLosesAndDoublesNothing) {
  test::SetTimeZone("UTC0");
  static const Logs logs = tmx::test::MakePurgeLogs(100, 0);
  const std::string added = *RunRecordLine(kNewRecord, 60, "NEW RECORD");
  TempDir dir;
  WriteFile("T.LOG", logs.log);
  const int steps = PurgeStoppedAt(-1, false);
  ASSERT_GE(steps, 12) << "intent, note, appends, syncs, rename, removals";
  int doubled = 0, lost = 0, trials = 0, bad = 0;
  for (bool import : {false, true}) {
    for (int step = 1; step <= steps; ++step) {
      for (bool after : {false, true}) {
        for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
        WriteFile("T.LOG", logs.log);
        PurgeStoppedAt(step, after);
        std::string error, notice;
        const std::string what =
            std::string(import ? "import" : "append") + " after a kill " +
            (after ? "after" : "before") + " step " + std::to_string(step);
        EXPECT_TRUE(Write(import, error, notice)) << what << ": " << error;
        Start();
        ++trials;
        std::map<std::string, int> counts = LineCounts();
        EXPECT_EQ(counts[added.substr(0, added.size() - 1)], 1) << what;
        std::istringstream in(logs.log);
        const int faults = doubled + lost;
        for (std::string line; std::getline(in, line);) {
          doubled += counts[line] > 1;
          lost += counts[line] == 0;
          EXPECT_EQ(counts[line], 1) << what << ": " << line;
        }
        EXPECT_EQ(OtherFiles(), 0) << what << ": left behind";
        bad += doubled + lost > faults;
      }
    }
  }
  std::printf(
      "%d of %d trials lost or doubled records: %d in both files, "
      "%d in neither\n",
      bad, trials, doubled, lost);
}

// Killed (a SIGKILL cannot wait) after the rename that put the new log in
// place and before the notes were gone: whoever comes next, a start, a
// purge, an append or an import, sees that the purge was done, says so,
// and only takes the notes away; no record moves.
TEST(PurgePending, AKillAfterTheNewLogIsInPlaceIsFinishedByWhoeverComesNext) {
  test::SetTimeZone("UTC0");
  static const Logs logs = tmx::test::MakePurgeLogs(100, 0);
  const std::string added = *RunRecordLine(kNewRecord, 60, "NEW RECORD");
  const std::string finished = "AN INTERRUPTED PURGE OF T.LOG WAS FINISHED.";
  enum Next { Start, Purge, Append, Import };
  const char* const nextName[] = {"a start", "a purge", "an append",
                                  "an import"};
  for (bool copyBeside : {false, true}) {
    TempDir dir;
    WriteFile("T.LOG", logs.log);
    beside = copyBeside;
    opsSeen = 0;
    stopAt = -1;
    Screen whole;
    ASSERT_EQ(RunPurge(whole, tmx::test::TLogPurge(), Steps()).outcome, PurgeOutcome::Done);
    const int steps = opsSeen, committed = commitStep;
    // The last step removes the intent: after it there is nothing to finish.
    ASSERT_LT(committed, steps - 1) << "syncs and the notes' removal follow";
    for (int step = committed; step < steps; ++step) {
      for (Next next : {Start, Purge, Append, Import}) {
        for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
        WriteFile("T.LOG", logs.log);
        WriteFile("OLD.LOG", "EARLIER\r\n");
        PurgeStoppedAt(step, true);
        const std::string what = "killed after step " + std::to_string(step) +
                                 " of " + std::to_string(steps) + ", then " +
                                 nextName[next] +
                                 (copyBeside ? ", copied beside the log" : "");
        ASSERT_TRUE(fs::exists(PurgeIntentName("T.LOG"))) << what;
        std::string line, error;
        if (next == Start) {
          line = FinishLeftoverPurge("T.LOG");
        } else if (next == Purge) {
          Screen s;
          const PurgeResult again = RunPurge(s, tmx::test::TLogPurge());
          EXPECT_EQ(again.outcome, PurgeOutcome::Done) << what;
          line = again.messages.empty() ? "" : again.messages.front();
        } else {
          EXPECT_TRUE(Write(next == Import, error, line)) << what << error;
        }
        EXPECT_EQ(line, finished) << what;
        const bool wrote = next == Append || next == Import;
        EXPECT_EQ(ReadFile("T.LOG"), logs.kept + (wrote ? added : ""))
            << what;
        EXPECT_EQ(ReadFile("OLD.LOG"), "EARLIER\r\n" + logs.purged) << what;
        EXPECT_EQ(OtherFiles(), 0) << what << ": left behind";
      }
    }
  }
  beside = false;
}

// A writer that meets an intent of the user's own that does not fit what
// the log holds (the log was replaced by hand after the kill) writes
// nothing and says why; the files stay as they are for the user to judge.
TEST(PurgePending, AnIntentThatDoesNotFitTheLogStopsEveryWriter) {
  test::SetTimeZone("UTC0");
  static const Logs logs = tmx::test::MakePurgeLogs(50, 0);
  TempDir dir;
  WriteFile("T.LOG", logs.log);
  PurgeStoppedAt(17, false);  // the copy whole, before the rename over the log
  ASSERT_TRUE(fs::exists(PurgeIntentName("T.LOG")));
  const std::string archive = ReadFile("OLD.LOG");
  ASSERT_EQ(archive, logs.purged);
  WriteFile("T.LOG.new", logs.log + "9101031000000100  BY HAND\r\n");
  fs::rename("T.LOG.new", "T.LOG");
  for (bool import : {false, true}) {
    std::string error, notice;
    EXPECT_FALSE(Write(import, error, notice)) << import;
    EXPECT_NE(error.find("nothing written while a purge is unfinished"),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("THE LOG FILE CHANGED SINCE"), std::string::npos)
        << error;
  }
  Start();
  EXPECT_EQ(ReadFile("OLD.LOG"), archive);
  EXPECT_EQ(ReadFile("T.LOG"), logs.log + "9101031000000100  BY HAND\r\n");
  EXPECT_TRUE(fs::exists(PurgeIntentName("T.LOG")));
}

// Runs a shell command as the user nobody (uid and gid 65534); false when
// that cannot be done here.
bool AsAnotherUser(const std::string& shellCommand) {
  const std::string command =
      "setpriv --reuid=65534 --regid=65534 --clear-groups sh -c '" +
      shellCommand + "'";
  return std::system(command.c_str()) == 0;
}

// The form of an earlier version, which took the log's device and inode
// (anyone may stat them) as proof that the purge was not done.
std::string IntentV1(const std::string& log, const std::string& purge,
                     const std::string& work) {
  struct stat l {};
  struct stat p {};
  ::stat(log.c_str(), &l);
  ::stat(purge.c_str(), &p);
  return "TMXREPORT PURGE INTENT 1\nlog " + log + "\nlog-id " +
         std::to_string(l.st_dev) + " " + std::to_string(l.st_ino) +
         "\npurge " + purge + "\npurge-existed 1\npurge-id " +
         std::to_string(p.st_dev) + " " + std::to_string(p.st_ino) +
         "\npurge-length 0\nwork " + work + "\n";
}

// As the purge writes it, with the log's true checksum: everything fits
// but who wrote it.
std::string IntentV2(const std::string& log, const std::string& purge,
                     const std::string& work) {
  PurgeIntent i;
  i.log = MarkFile(log);
  const int fd = ::open(log.c_str(), O_RDONLY);
  ChecksumRange(fd, 0, i.log.size, i.logSum);
  ::close(fd);
  i.purge = MarkFile(purge);
  i.work = MarkFile(work);
  WritePurgeIntent("MODEL", i);
  const std::string text = ReadFile("MODEL");
  fs::remove("MODEL");
  return text;
}

TEST(PurgePending, AnIntentPlantedByAnotherUserTouchesNothing) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root, to plant the intent as another user "
                    "(setpriv --reuid=65534)";
  }
  test::SetTimeZone("UTC0");
  TempDir dir;
  fs::permissions(dir.path(), fs::perms(0755));
  // The user's own files, and a log directory others may write.
  fs::create_directory("home");
  WriteFile("home/thesis.tex", "\\documentclass{book}\n");
  WriteFile("home/notes.txt", "my notes\n");
  fs::create_directory("shared");
  fs::permissions("shared", fs::perms(01777));
  const std::string log = (dir.path() / "shared/ACTIVITY.LOG").string();
  WriteFile(log, "9012301000000100  OLD PROGRAM\r\n9101021000000100  NEW\r\n");
  fs::permissions(log, fs::perms(0644));
  if (std::system("command -v setpriv > /dev/null") != 0 ||
      !AsAnotherUser("test -w shared")) {
    GTEST_SKIP() << "setpriv cannot run a command as uid 65534 in "
                 << dir.path() << " here";
  }
  const std::string home = (dir.path() / "home").string();
  const std::string intent = PurgeIntentName(log);
  const std::string plants[] = {
      IntentV1(log, home + "/notes.txt", home + "/thesis.tex"),
      IntentV2(log, home + "/notes.txt", home + "/thesis.tex"),
  };
  int touched = 0;
  for (const std::string& text : plants) {
    WriteFile("plant", text);
    fs::permissions("plant", fs::perms(0644));
    fs::remove(intent);
    ASSERT_TRUE(AsAnotherUser("cp plant " + intent))
        << "setpriv could not plant the intent";
    // The program's start, a purge, an append and an import.
    const std::string start = FinishLeftoverPurge(log);
    EXPECT_EQ(start, "FILE " + intent + " IS NOT YOURS: LEFT ALONE.");
    PurgeRequest r = tmx::test::TLogPurge();
    r.logName = log;
    r.purgeName = "home/notes.txt";
    Screen s;
    const PurgeResult purge = RunPurge(s, r);
    EXPECT_EQ(purge.outcome, PurgeOutcome::Failed);
    EXPECT_EQ(purge.messages.front(), start);
    std::string error, notice;
    EXPECT_TRUE(AppendLine(log, *RunRecordLine(kNewRecord, 1, "APPENDED"),
                           &error, &notice))
        << error;
    EXPECT_EQ(notice, start);
    ParsedEntries parsed;
    AddRun(parsed, kNewRecord + 600, 1, "IMPORTED");
    ImportCounts counts;
    EXPECT_TRUE(MergeIntoLog(log, parsed, false, counts, &error, &notice))
        << error;
    touched += ReadFile("home/thesis.tex") != "\\documentclass{book}\n";
    touched += ReadFile("home/notes.txt") != "my notes\n";
    EXPECT_TRUE(fs::exists(intent)) << "another user's file was removed";
  }
  EXPECT_EQ(touched, 0) << "files of the user deleted or cut";
  // Nothing was purged; the writers wrote.
  const std::string now = ReadFile(log);
  EXPECT_EQ(
      now.rfind("9012301000000100  OLD PROGRAM\r\n9101021000000100  NEW\r\n",
                0),
      0u);
  EXPECT_NE(now.find("APPENDED"), std::string::npos);
  EXPECT_NE(now.find("IMPORTED"), std::string::npos);
}

// What a killed import left, a full copy of the log under its process id,
// goes at the next start once that process is gone; nothing else does.
TEST(PurgePending, CopiesOfKilledImportsGoAtTheNextStart) {
  TempDir dir;
  WriteFile("T.LOG", "9101021000000100  A\r\n");
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string gone = "T.LOG.merge-" + std::to_string(dead);
  const std::string alive = "T.LOG.merge-" + std::to_string(::getpid());
  WriteFile(gone, "copy");
  WriteFile(alive, "copy");
  WriteFile("T.LOG.merge-x1", "not a process id");
  WriteFile("OTHER.LOG.merge-" + std::to_string(dead), "another log's");
  fs::create_directory("d");
  WriteFile("d/victim", "kept");
  fs::create_symlink("d/victim", "T.LOG.merge-1999999");
  RemoveLogLeftovers("T.LOG");
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_TRUE(fs::exists(alive));
  EXPECT_TRUE(fs::exists("T.LOG.merge-x1"));
  EXPECT_TRUE(fs::exists("OTHER.LOG.merge-" + std::to_string(dead)));
  EXPECT_TRUE(fs::is_symlink("T.LOG.merge-1999999"));
  EXPECT_EQ(ReadFile("d/victim"), "kept");
  if (::geteuid() == 0) {
    WriteFile(gone, "another user's");
    ASSERT_EQ(::chown(gone.c_str(), 65534, 65534), 0);
    RemoveLogLeftovers("T.LOG");
    EXPECT_TRUE(fs::exists(gone)) << "another user's file was removed";
  }
}

}  // namespace
}  // namespace tmx::logger
