// Finishing an interrupted purge: what the log holds decides whether it was
// done, and nothing is touched when the files are not as the intent left
// them.
#include "files/purge_intent.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_support.h"

namespace tmx {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

const std::string kLog = "9012301000000100  OLD\r\n9101021000000100  NEW\r\n";
const std::string kKept = "9101021000000100  NEW\r\n";
const std::string kPurged = "9012301000000100  OLD\r\n";
const std::string kEarlier = "EARLIER\r\n";

std::uint64_t SumOf(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY);
  std::uint64_t sum = 0;
  ChecksumRange(fd, 0, static_cast<off_t>(fs::file_size(file)), sum);
  ::close(fd);
  return sum;
}

// The files as a purge of T.LOG into OLD.LOG leaves them when it is killed
// with its copy whole (copied) or half way: the purged line appended, the
// kept one in TEMP.DAT, the intent and the note beside OLD.LOG written.
PurgeIntent Stopped(bool copied) {
  WriteFile("T.LOG", kLog);
  WriteFile("OLD.LOG", kEarlier);
  PurgeIntent i;
  i.log = MarkFile("T.LOG");
  i.logSum = SumOf("T.LOG");
  i.purge = MarkFile("OLD.LOG");
  WriteFile("TEMP.DAT", kKept);
  i.work = MarkFile("TEMP.DAT");
  i.work.size = 0;
  std::ofstream("OLD.LOG", std::ios::app) << kPurged;
  if (copied) {
    i.copied = true;
    i.newLog = MarkFile("TEMP.DAT");
    i.newLogSum = ChecksumOf(kKept);
    i.purgedBytes = static_cast<off_t>(kPurged.size());
    i.purgedSum = ChecksumOf(kPurged);
  }
  EXPECT_TRUE(WritePurgeIntent(PurgeIntentName("T.LOG"), i));
  EXPECT_TRUE(WritePurgePending(PurgeIntentName("T.LOG"), i));
  return i;
}

TEST(PurgeIntent, TheLogsContentDecidesAndAnythingThatDoesNotFitIsLeftAlone) {
  struct Case {
    const char* name;
    bool copied;
    void (*after)();  // what happened to the files since the kill
    PurgeLeftover what;
    std::string log, purge;  // the files afterwards
    bool workGone;
  };
  const Case cases[] = {
      {"killed during the copy", false, [] {}, PurgeLeftover::Undone, kLog,
       kEarlier, true},
      {"killed before the rename", true, [] {}, PurgeLeftover::Undone, kLog,
       kEarlier, true},
      {"killed after the rename", true, [] { fs::rename("TEMP.DAT", "T.LOG"); },
       PurgeLeftover::Finished, kKept, kEarlier + kPurged, true},
      {"lines appended to the new log since", true,
       [] {
         fs::rename("TEMP.DAT", "T.LOG");
         std::ofstream("T.LOG", std::ios::app) << "9101031000000100  MORE\r\n";
       },
       PurgeLeftover::Finished, kKept + "9101031000000100  MORE\r\n",
       kEarlier + kPurged, true},
      {"the old log changed in place", true,
       [] {
         std::fstream f("T.LOG", std::ios::in | std::ios::out);
         f.seekp(20);
         f.put('X');
       },
       PurgeLeftover::LeftAlone, kLog.substr(0, 20) + "X" + kLog.substr(21),
       kEarlier + kPurged, false},
      {"the log replaced by the same bytes, not the purge's file", true,
       [] {
         WriteFile("T.NEW", kKept);
         fs::rename("T.NEW", "T.LOG");
       },
       PurgeLeftover::LeftAlone, kKept, kEarlier + kPurged, false},
      {"the purge file written since", true,
       [] { std::ofstream("OLD.LOG", std::ios::app) << "LATER\r\n"; },
       PurgeLeftover::LeftAlone, kLog, kEarlier + kPurged + "LATER\r\n", false},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    Stopped(c.copied);
    c.after();
    const PurgeLeftoverResult r = FinishPurgeIntent("T.LOG");
    EXPECT_EQ(r.what, c.what) << c.name << ": " << r.line;
    EXPECT_EQ(r.blocksWriters, c.what == PurgeLeftover::LeftAlone) << c.name;
    EXPECT_FALSE(r.line.empty()) << c.name;
    EXPECT_EQ(ReadFile("T.LOG"), c.log) << c.name;
    EXPECT_EQ(ReadFile("OLD.LOG"), c.purge) << c.name;
    EXPECT_EQ(fs::exists("TEMP.DAT"), !c.workGone) << c.name;
    const bool left = c.what == PurgeLeftover::LeftAlone;
    EXPECT_EQ(fs::exists(PurgeIntentName("T.LOG")), left) << c.name;
    EXPECT_EQ(fs::exists("OLD.LOG.purge-pending"), left) << c.name;
  }
}

// Killed after the intent, before anything was appended: a purge file it
// made is empty and goes, one that was there keeps every byte.
TEST(PurgeIntent, BeforeTheNoteBesideThePurgeFileNothingIsCutBack) {
  for (bool made : {true, false}) {
    test::TempDir dir;
    WriteFile("T.LOG", kLog);
    PurgeIntent i;
    i.log = MarkFile("T.LOG");
    i.logSum = SumOf("T.LOG");
    WriteFile("OLD.LOG", made ? "" : kEarlier + kPurged);
    i.purge = MarkFile("OLD.LOG");
    if (!made) i.purge.size = static_cast<off_t>(kEarlier.size());
    i.purgeMade = made;
    i.work.path = (fs::current_path() / "TEMP.DAT").string();
    ASSERT_TRUE(WritePurgeIntent(PurgeIntentName("T.LOG"), i));
    EXPECT_EQ(FinishPurgeIntent("T.LOG").what, PurgeLeftover::Undone);
    EXPECT_EQ(fs::exists("OLD.LOG"), !made);
    if (!made) {
      EXPECT_EQ(ReadFile("OLD.LOG"), kEarlier + kPurged);
    }
    EXPECT_EQ(ReadFile("T.LOG"), kLog);
    EXPECT_FALSE(fs::exists(PurgeIntentName("T.LOG")));
  }
}

// The finishing's own file operations, counted; at step stopAt the process
// dies just before it or just after it.
int opsSeen = 0;
int stopAt = -1;
bool stopAfter = false;
void Step() {
  if (++opsSeen == stopAt && !stopAfter) ::_exit(9);
}
void AfterStep() {
  if (opsSeen == stopAt && stopAfter) ::_exit(9);
}
int StepSync(int fd) {
  Step();
  const int r = ::fsync(fd);
  AfterStep();
  return r;
}
int StepUnlink(const char* path) {
  Step();
  const int r = ::unlink(path);
  AfterStep();
  return r;
}
FileOps Steps() {
  FileOps ops;
  ops.fsync = StepSync;
  ops.unlink = StepUnlink;
  return ops;
}

// Finishes the intent in a child that dies at the step; returns how many
// steps the child went through when it was not stopped.
int FinishStoppedAt(int step, bool after) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    opsSeen = 0;
    stopAt = step;
    stopAfter = after;
    FinishPurgeIntent("T.LOG", Steps());
    ::_exit(100 + opsSeen);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) - 100 : -1;
}

// A finishing that is itself killed at any step (the purge file cut back or
// removed, TEMP.DAT removed, one note removed) is finished by the next one:
// the purge is undone or finished once, and no writer is stopped for good.
struct StopCase {
  const char* name;
  bool copied, made, renamed;
  std::string log, purge;  // the files at the end; purge "": none
};

// The files as the purge left them when it was killed: Stopped, with a
// purge file the purge made (it held nothing before) when made, and the
// work file renamed over the log when renamed.
void StoppedAs(const StopCase& c) {
  PurgeIntent i = Stopped(c.copied);
  if (c.made) {
    WriteFile("OLD.LOG", kPurged);
    i.purge = MarkFile("OLD.LOG");
    i.purge.size = 0;
    i.purgeMade = true;
    ASSERT_TRUE(WritePurgeIntent(PurgeIntentName("T.LOG"), i));
    ASSERT_TRUE(WritePurgePending(PurgeIntentName("T.LOG"), i));
  }
  if (c.renamed) fs::rename("TEMP.DAT", "T.LOG");
}

TEST(PurgeIntent, AFinishingKilledAtAnyStepIsFinishedByTheNext) {
  const StopCase cases[] = {
      {"killed during the copy", false, false, false, kLog, kEarlier},
      {"killed before the rename", true, false, false, kLog, kEarlier},
      {"killed before the rename, the purge file its own", true, true, false,
       kLog, ""},
      {"killed after the rename", true, false, true, kKept,
       kEarlier + kPurged},
  };
  for (const StopCase& c : cases) {
    int steps = 0;
    {
      test::TempDir dir;
      StoppedAs(c);
      steps = FinishStoppedAt(-1, false);
      ASSERT_GE(steps, 2) << c.name << ": the files' removals, the two notes";
    }
    for (int step = 1; step <= steps; ++step) {
      for (bool after : {false, true}) {
        test::TempDir dir;
        StoppedAs(c);
        FinishStoppedAt(step, after);
        const std::string what = std::string(c.name) + ", the finishing " +
                                 (after ? "killed after" : "killed before") +
                                 " step " + std::to_string(step);
        const PurgeLeftoverResult r = FinishPurgeIntent("T.LOG");
        EXPECT_NE(r.what, PurgeLeftover::LeftAlone) << what << ": " << r.line;
        EXPECT_FALSE(r.blocksWriters) << what;
        EXPECT_EQ(ReadFile("T.LOG"), c.log) << what;
        EXPECT_EQ(fs::exists("OLD.LOG"), !c.purge.empty()) << what;
        if (!c.purge.empty()) {
          EXPECT_EQ(ReadFile("OLD.LOG"), c.purge) << what;
        }
        EXPECT_FALSE(fs::exists("TEMP.DAT")) << what;
        EXPECT_FALSE(fs::exists(PurgeIntentName("T.LOG"))) << what;
        EXPECT_FALSE(fs::exists("OLD.LOG.purge-pending")) << what;
      }
    }
  }
}

TEST(PurgeIntent, AnIntentOfAnotherLogOrWorkFileIsNotActedOn) {
  test::TempDir dir;
  PurgeIntent i = Stopped(true);
  fs::copy_file("T.LOG", "OTHER.LOG");
  // Under this log's name, but naming another log, then another work file.
  i.log = MarkFile("OTHER.LOG");
  ASSERT_TRUE(WritePurgeIntent(PurgeIntentName("T.LOG"), i));
  PurgeLeftoverResult r = FinishPurgeIntent("T.LOG");
  EXPECT_EQ(r.what, PurgeLeftover::LeftAlone);
  EXPECT_NE(r.line.find("NAMES FILES NOT OF THIS LOG"), std::string::npos);
  i = Stopped(true);
  i.work.path = (fs::current_path() / "OLD.LOG").string();
  ASSERT_TRUE(WritePurgeIntent(PurgeIntentName("T.LOG"), i));
  r = FinishPurgeIntent("T.LOG");
  EXPECT_EQ(r.what, PurgeLeftover::LeftAlone);
  EXPECT_EQ(ReadFile("OLD.LOG"), kEarlier + kPurged);
  EXPECT_TRUE(fs::exists("TEMP.DAT"));
  EXPECT_EQ(FinishPurgeIntent("NO.LOG").what, PurgeLeftover::None);
}

}  // namespace
}  // namespace tmx
