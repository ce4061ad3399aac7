#include "config/config_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace tmx {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

std::string Lines(int n, const std::string& end = "\r\n") {
  std::string out;
  for (int k = 1; k <= n; ++k) out += "v" + std::to_string(k) + end;
  return out;
}

TEST(ConfigName, FromTheCommandTail) {
  struct Case {
    std::vector<const char*> args;
    const char* name;
  };
  for (const Case& c : std::vector<Case>{
           {{"tmxreport"}, "TMXREPT"},
           {{"tmxreport", "   \t "}, "TMXREPT"},
           {{"tmxreport", "   WORK"}, "WORK"},
           {{"tmxreport", "work"}, "work"},
           {{"tmxreport", "a.b", "c "}, "a.b c "},
       }) {
    EXPECT_EQ(
        ConfigNameFromArgs(static_cast<int>(c.args.size()), c.args.data()),
        c.name);
  }
  EXPECT_EQ(ConfigFileName("work"), "work.CFG");
}

TEST(ConfigStore, SavesExactly650LinesAndLoadsThemBackUnchanged) {
  TempDir dir;
  CfgSlots slots;
  slots[1] = "LOG.DAT";
  slots[4] = " 65";
  slots[26] = "A,B";
  slots[27] = "\"QUOTED\"";
  slots[650] = "last";
  ASSERT_TRUE(SaveConfig("T", slots));
  std::string file = ReadFile("T.CFG");
  EXPECT_EQ(file.substr(0, 20), "LOG.DAT\r\n\r\n\r\n 65\r\n\r\n");
  EXPECT_EQ(file.size(), 650 * 2 + 7 + 3 + 3 + 8 + 4);
  EXPECT_EQ(file.substr(file.size() - 6), "last\r\n");
  CfgSlots back;
  LoadConfig("T", back);
  EXPECT_EQ(back, slots);
}

TEST(ConfigStore, LoadReadsAnyLineEndAndStopsAtCtrlZ) {
  struct Case {
    std::string text;
    std::vector<std::string> first;  // slots 1..n expected
  };
  for (const Case& c : std::vector<Case>{
           {"a\nb\n\nc", {"a", "b", "", "c"}},
           {"a\rb\r\nc\n\rd", {"a", "b", "c", "", "d"}},
           {"a\r\nb\x1A"
            "c\r\nd\r\n",
            {"a", "b"}},
       }) {
    CfgSlots slots;
    slots[6] = "kept";
    LoadConfigText(c.text, slots);
    for (size_t k = 0; k < c.first.size(); ++k) {
      EXPECT_EQ(slots[k + 1], c.first[k]) << k + 1;
    }
    EXPECT_EQ(slots[6], "kept");
  }
}

TEST(ConfigStore, ShortAndLongFiles) {
  TempDir dir;
  WriteFile("S.CFG", Lines(12));
  CfgSlots slots;
  LoadConfig("S", slots);
  EXPECT_EQ(slots[12], "v12");
  EXPECT_EQ(slots[13], "");
  ASSERT_TRUE(SaveConfig("S", slots));
  std::string saved = ReadFile("S.CFG");
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 650);

  WriteFile("L.CFG", Lines(700, "\n"));
  CfgSlots many;
  LoadConfig("L", many);
  EXPECT_EQ(many[650], "v650");
  ASSERT_TRUE(SaveConfig("L", many));
  EXPECT_EQ(ReadFile("L.CFG"), Lines(650));

  CfgSlots none;
  none[3] = "untouched";
  LoadConfig("MISSING", none);
  EXPECT_EQ(none[3], "untouched");
}

TEST(ConfigStore, SaveReplacesTheFileWholeAndKeepsItOnFailure) {
  TempDir dir;
  WriteFile("A.CFG", "old\r\n");
  // A second name for the old file: a save that rewrote in place would change
  // it; a save by rename leaves it alone.
  ASSERT_EQ(::link("A.CFG", "A.OLD"), 0);
  CfgSlots slots;
  slots[1] = "new";
  ASSERT_TRUE(SaveConfig("A", slots));
  EXPECT_EQ(ReadFile("A.OLD"), "old\r\n");
  EXPECT_EQ(ReadFile("A.CFG").substr(0, 5), "new\r\n");

  // A target that cannot be replaced: the save fails and leaves no litter.
  std::filesystem::create_directory("D.CFG");
  WriteFile("D.CFG/inside", "x");
  EXPECT_FALSE(SaveConfig("D", slots));
  EXPECT_FALSE(SaveConfig("nodir/X", slots));
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 3);  // A.CFG, A.OLD, D.CFG
  EXPECT_EQ(ReadFile("D.CFG/inside"), "x");
}

// Anything but a missing file or a regular one of bounded size is refused
// with its reason, without blocking or aborting, and no slot changes.
TEST(ConfigStore, AFileThatCannotBeReadIsRefusedWithItsReason) {
  struct Case {
    const char* kind;
    const char* problem;
  };
  std::vector<Case> cases = {
      {"missing", ""},
      {"directory", "FILE T.CFG IS NOT A REGULAR FILE"},
      {"fifo", "FILE T.CFG IS NOT A REGULAR FILE"},  // a blocking open hangs
      {"zero", "FILE T.CFG IS NOT A REGULAR FILE"},  // read to the end: no end
      {"huge", "FILE T.CFG IS TOO LARGE FOR A CONFIGURATION"},
      {"link loop",
       "FILE T.CFG CANNOT BE READ: TOO MANY LEVELS OF SYMBOLIC LINKS"},
  };
  // Root reads a file of mode 000 all the same.
  if (::geteuid() != 0)
    cases.push_back(
        {"unreadable", "FILE T.CFG CANNOT BE READ: PERMISSION DENIED"});
  for (const Case& c : cases) {
    TempDir dir;
    const std::string kind = c.kind;
    if (kind == "directory") {
      std::filesystem::create_directory("T.CFG");
    } else if (kind == "fifo") {
      ASSERT_EQ(::mkfifo("T.CFG", 0600), 0);
    } else if (kind == "zero") {
      std::filesystem::create_symlink("/dev/zero", "T.CFG");
    } else if (kind == "huge") {
      WriteFile("T.CFG", "x\r\n");
      ASSERT_EQ(::truncate("T.CFG", kMaxConfigBytes + 1), 0);  // sparse
    } else if (kind == "link loop") {
      std::filesystem::create_symlink("T.CFG", "T.CFG");
    } else if (kind == "unreadable") {
      WriteFile("T.CFG", "secret\r\n");
      ::chmod("T.CFG", 0);
    }
    CfgSlots slots;
    slots[1] = "untouched";
    EXPECT_EQ(LoadConfig("T", slots), c.problem) << kind;
    EXPECT_EQ(slots[1], "untouched") << kind;
  }
}

// The configuration names the log and where the reports go, and a save
// replaces it: one another user planted in a shared folder (a link to a
// file of this user's, a file of their own, one anyone may write) is
// refused, read no further and never saved over. Its own link is followed.
TEST(ConfigStore, AConfigurationAnotherUserCouldHavePlantedIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user's file needs root";
  struct Case {
    const char* kind;
    const char* problem;
  };
  const std::vector<Case> cases = {
      {"own link", ""},
      {"another user's link", "FILE T.CFG IS A LINK OF ANOTHER USER"},
      {"another user's file", "FILE T.CFG IS NOT YOURS"},
      {"writable by all", "FILE T.CFG MAY BE WRITTEN BY OTHERS"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);  // a shared folder
    const std::string kind = c.kind;
    WriteFile("KEPT.CFG", "MINE.LOG\r\n");
    ASSERT_EQ(::chmod("KEPT.CFG", 0600), 0);
    if (kind == "own link" || kind == "another user's link") {
      ASSERT_EQ(::symlink("KEPT.CFG", "T.CFG"), 0);
      if (kind != "own link") {
        ASSERT_EQ(::lchown("T.CFG", 65534, 65534), 0);
      }
    } else {
      WriteFile("T.CFG", "MINE.LOG\r\n");
      if (kind == "another user's file") {
        ASSERT_EQ(::chown("T.CFG", 65534, 65534), 0);
      }
      ASSERT_EQ(::chmod("T.CFG", 0666), 0);
    }
    CfgSlots slots;
    slots[1] = "untouched";
    EXPECT_EQ(LoadConfig("T", slots), c.problem) << kind;
    EXPECT_EQ(slots[1], *c.problem ? "untouched" : "MINE.LOG") << kind;
    CfgSlots known = slots;
    slots[2] = "12-31-26";
    const SlotSave save = SaveChangedSlots("T", known, slots);
    EXPECT_EQ(save.wrote, !*c.problem) << kind;
    EXPECT_EQ(ReadFile("KEPT.CFG").substr(0, 10), "MINE.LOG\r\n") << kind;
  }
}

// A configuration kept elsewhere behind a link of the user's: a save
// writes the file the link leads to, and the link stays.
TEST(ConfigStore, ASaveThroughALinkWritesTheFileItLeadsToAndKeepsTheLink) {
  TempDir dir;
  std::filesystem::create_directory("kept");
  WriteFile("kept/T.CFG", Lines(650));
  std::filesystem::create_symlink("kept/T.CFG", "T.CFG");
  CfgSlots known;
  ASSERT_EQ(LoadConfig("T", known), "");
  CfgSlots slots = known;
  slots[2] = "12-31-26";
  const SlotSave save = SaveChangedSlots("T", known, slots);
  ASSERT_TRUE(save.wrote) << save.problem;
  EXPECT_TRUE(std::filesystem::is_symlink("T.CFG"));
  CfgSlots back;
  ASSERT_EQ(LoadConfig("T", back), "");
  EXPECT_EQ(back[2], "12-31-26");
  EXPECT_EQ(back[3], "v3");
  EXPECT_EQ(ReadFile("kept/T.CFG"), ConfigText(back));
  for (const auto& entry : std::filesystem::directory_iterator("kept"))
    EXPECT_EQ(entry.path().filename(), "T.CFG");  // no temporary file left
}

TEST(ConfigStore, AFileAtTheLimitIsRead) {
  TempDir dir;
  std::string text = "first\r\n";
  text.resize(static_cast<std::size_t>(kMaxConfigBytes), ' ');
  WriteFile("T.CFG", text);
  CfgSlots slots;
  EXPECT_EQ(LoadConfig("T", slots), "");
  EXPECT_EQ(slots[1], "first");
}

// Another run's save in progress: it holds the lock of the file it then
// replaces. A save waits for it and writes onto what it left.
TEST(ConfigStore, ASaveWaitsForTheLockAndWritesOntoWhatTheOtherLeft) {
  TempDir dir;
  CfgSlots known;
  known[1] = "LOG";
  ASSERT_TRUE(SaveConfig("T", known));
  CfgSlots mine = known;
  mine[4] = "150";
  const int held = ::open("T.CFG", O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    CfgSlots theirs = known;
    theirs[5] = " 75";
    EXPECT_TRUE(SaveConfig("T", theirs));
    ::close(held);
  });
  const SlotSave saved = SaveChangedSlots("T", known, mine);
  other.join();
  EXPECT_EQ(saved.problem, "");
  EXPECT_TRUE(saved.wrote);
  CfgSlots back;
  LoadConfig("T", back);
  EXPECT_EQ(back[4], "150");
  EXPECT_EQ(back[5], " 75");
  EXPECT_EQ(mine, back);
  EXPECT_EQ(known, back);
}

TEST(ConfigStore, ALockHeldTooLongIsOneLineAndNothingChanges) {
  TempDir dir;
  WriteFile("T.CFG", "LOG\r\n");
  CfgSlots known, mine;
  LoadConfig("T", known);
  mine = known;
  mine[4] = "150";
  const int held = ::open("T.CFG", O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const SlotSave saved = SaveChangedSlots("T", known, mine);
  ::close(held);
  EXPECT_EQ(saved.problem, "FILE T.CFG IS LOCKED BY ANOTHER PROGRAM");
  EXPECT_FALSE(saved.wrote);
  EXPECT_EQ(ReadFile("T.CFG"), "LOG\r\n");
  EXPECT_EQ(mine[4], "150");  // kept for the next save
  EXPECT_EQ(known[4], "");
}

// Nothing changed: no file is made. A save that fails (a full disk) leaves
// no file where there was none, not even the one its lock was taken on.
TEST(ConfigStore, NoFileIsLeftWhereNoSaveWasMade) {
  TempDir dir;
  CfgSlots known, mine;
  EXPECT_FALSE(SaveChangedSlots("T", known, mine).wrote);
  EXPECT_FALSE(std::filesystem::exists("T.CFG"));
  mine[1] = "LOG";
  FileOps full;
  full.write = [](int, const void*, std::size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  const SlotSave saved = SaveChangedSlots("T", known, mine, full);
  EXPECT_EQ(saved.problem, "FILE T.CFG: NO SPACE LEFT ON DEVICE");
  EXPECT_FALSE(std::filesystem::exists("T.CFG"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                          std::filesystem::directory_iterator()),
            0);
  EXPECT_TRUE(SaveChangedSlots("T", known, mine).wrote);
  EXPECT_EQ(ReadFile("T.CFG").substr(0, 5), "LOG\r\n");
}

}  // namespace
}  // namespace tmx
