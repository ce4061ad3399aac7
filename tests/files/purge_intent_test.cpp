// Finishing an interrupted purge: what the log holds decides whether it was
// done, and nothing is touched when the files are not as the intent left
// them.
#include "files/purge_intent.h"

#include <fcntl.h>
#include <gtest/gtest.h>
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
