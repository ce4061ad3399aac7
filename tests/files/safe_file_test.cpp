// The safe writer every output goes through: all or nothing, the mode kept,
// the leftovers of an interrupted run told from files being written.
#include "files/safe_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "files/file_ops.h"
#include "files/same_file.h"
#include "support/test_support.h"

namespace tmx {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// Which call fails, and how: the n-th write, the sync or the rename.
struct Faults {
  // Write counts a call before it compares, so counting starts at 1 and the default of -1 matches
  // no call.
  int failWriteAt = -1, writes = 0;
  bool trickle = false;  // writes take one byte, with an EINTR between
  bool failSync = false, failRename = false;
};
Faults f;

ssize_t Write(int fd, const void* data, std::size_t n) {
  ++f.writes;
  // Checked ahead of the trickle, so the chosen call fails with ENOSPC even when its number is
  // even. Interrupted calls use up a number too.
  if (f.writes == f.failWriteAt) {
    errno = ENOSPC;
    return -1;
  }
  if (f.trickle) {
    // Odd calls write one byte and even ones are interrupted, so the six bytes of ABCDEF go out in
    // calls 1, 3, 5, 7, 9 and 11.
    if (f.writes % 2 == 0) {
      errno = EINTR;
      return -1;
    }
    n = 1;
  }
  return ::write(fd, data, n);
}
int Sync(int fd) {
  if (f.failSync) {
    errno = EIO;
    return -1;
  }
  return ::fsync(fd);
}
int Rename(const char* from, const char* to) {
  if (f.failRename) {
    errno = EROFS;
    return -1;
  }
  return ::rename(from, to);
}
// The members are filled by position. unlink stays the real one, so that a writer whose step
// failed can still remove its temporary file.
FileOps Faulty() { return FileOps{Write, Sync, Rename, ::unlink}; }

// Sorted because a directory is listed in no fixed order, while the tests compare whole lists.
std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator("."))
    names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WriteFully, RetriesInterruptedAndShortWritesAndSaysWhyItStopped) {
  test::TempDir dir;
  int fd = ::open("OUT", O_WRONLY | O_CREAT, 0600);
  f = {.trickle = true};
  EXPECT_TRUE(WriteFully(fd, "ABCDEF", Faulty()));
  EXPECT_EQ(ReadFile("OUT"), "ABCDEF");
  // Call 1 writes G, call 2 is interrupted and call 3 fails for good. The descriptor still stands
  // at offset 6 from the first write, so G lands behind ABCDEF.
  f = {.failWriteAt = 3, .trickle = true};
  int error = 0;
  std::size_t written = 0;
  EXPECT_FALSE(WriteFully(fd, "GHIJ", Faulty(), &error, &written));
  EXPECT_EQ(error, ENOSPC);
  EXPECT_EQ(written, 1u);  // G went out before the failure
  EXPECT_EQ(ReadFile("OUT"), "ABCDEFG");
  ::close(fd);
  f = {};
}

TEST(ReplaceFile, AFailureAtAnyStepLeavesTheOldFileAndNoTemporaryFile) {
  struct Case {
    const char* name;
    Faults faults;
    int error;
  };
  for (const Case& c : {Case{"write", {.failWriteAt = 1}, ENOSPC},
                        Case{"sync", {.failSync = true}, EIO},
                        Case{"rename", {.failRename = true}, EROFS}}) {
    test::TempDir dir;
    WriteFile("T.CFG", "OLD\r\n");
    f = c.faults;
    int error = 0;
    EXPECT_FALSE(ReplaceFile("T.CFG", "NEW\r\n", 0666, Faulty(), &error))
        << c.name;
    // The errno must be that of the step that failed, not one left by the cleaning up after it.
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(ReadFile("T.CFG"), "OLD\r\n") << c.name;
    // The only name left is the target's own: a temporary file still there would show up here.
    EXPECT_EQ(Names(), std::vector<std::string>{"T.CFG"}) << c.name;
  }
  f = {};
}

TEST(ReplaceFile, KeepsTheOldModeAndGivesANewFileTheModeAsked) {
  test::TempDir dir;
  // The umask belongs to the whole process, so it is fixed here to make the modes predictable and
  // put back at the end. With 022, a mode of 0666 comes out as 0644, while 0600 loses nothing.
  const mode_t mask = ::umask(022);
  WriteFile("OLD", "x");
  ASSERT_EQ(::chmod("OLD", 0640), 0);
  ASSERT_TRUE(ReplaceFile("OLD", "y"));
  ASSERT_TRUE(ReplaceFile("PRIVATE", "z", 0600));
  ASSERT_TRUE(ReplaceFile("PLAIN", "z"));
  struct stat st {};
  ::stat("OLD", &st);
  // The replaced file keeps 0640, although a new file made by the same call, PLAIN below, gets
  // 0644.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ::stat("PRIVATE", &st);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ::stat("PLAIN", &st);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  WriteFile("LOG", "");
  ::chmod("LOG", 0600);
  EXPECT_EQ(ModeLike("LOG"), 0600u);
  // For a missing file the answer is 0666 even under the umask 022 set above: the mask is not yet
  // taken off.
  EXPECT_EQ(ModeLike("NO SUCH LOG"), 0666u);
  ::umask(mask);
}

// A new file appears whole or not at all, and never in the place of
// anything that has its name: a file, a dangling link, a directory.
TEST(CreateNewFile, NeverTakesANameInUseAndLeavesNothingWhenItFails) {
  test::TempDir dir;
  const mode_t mask = ::umask(022);
  int error = 0;
  ASSERT_TRUE(CreateNewFile("NEW", "650 LINES\r\n", 0666, {}, &error));
  EXPECT_EQ(ReadFile("NEW"), "650 LINES\r\n");
  struct stat st {};
  ::stat("NEW", &st);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(Names(), std::vector<std::string>{"NEW"});

  WriteFile("OLD", "MINE\r\n");
  fs::create_symlink("TARGET", "DANGLING");
  fs::create_directory("DIR");
  for (const char* name : {"NEW", "OLD", "DANGLING", "DIR"}) {
    // Only regular files have content to compare. is_regular_file follows links, so it is false
    // for DANGLING, whose target does not exist, as well as for DIR.
    const std::string before = fs::is_regular_file(name) ? ReadFile(name) : "";
    error = 0;
    EXPECT_FALSE(CreateNewFile(name, "OTHER\r\n", 0666, {}, &error)) << name;
    EXPECT_EQ(error, EEXIST) << name;
    if (fs::is_regular_file(name)) {
      EXPECT_EQ(ReadFile(name), before) << name;
    }
  }
  EXPECT_FALSE(fs::exists("TARGET"));  // the link was not followed
  for (const Faults& faults :
       {Faults{.failWriteAt = 1}, Faults{.failSync = true}}) {
    f = faults;
    error = 0;
    EXPECT_FALSE(CreateNewFile("FAILED", "DATA\r\n", 0666, Faulty(), &error));
    EXPECT_NE(error, 0);
  }
  f = {};
  // Neither FAILED nor a temporary name for it may appear; the four names are those from before
  // the failures.
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"DANGLING", "DIR", "NEW", "OLD"}));
  ::umask(mask);
}

TEST(RemoveLeftovers, TakesOnlyItsOwnUnheldTemporaryFiles) {
  test::TempDir dir;
  // A leftover is the target's name, .tmp- and six characters. Here abc123 and HELD01 fit,
  // toolong1 has eight, one has none, and X.CFG belongs to another target.
  for (const char* name :
       {"T.CFG.tmp-abc123", "T.CFG.tmp-HELD01", "T.CFG.tmp-toolong1",
        "T.CFG.tmp-", "X.CFG.tmp-abc123", "T.CFG"}) {
    WriteFile(name, "x");
  }
  // Its suffix has the right length, so it is kept for being a link and not for its name.
  fs::create_symlink("T.CFG", "T.CFG.tmp-link01");
  // A file another instance is writing is locked.
  int held = ::open("T.CFG.tmp-HELD01", O_RDONLY);
  // A flock lock belongs to the open file description, so it also holds against a second open of
  // the file within this same process.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // The one being written now, by the writer itself.
  PendingFile pending;
  ASSERT_TRUE(BeginPendingFile(pending, "T.CFG"));
  EXPECT_EQ(RemoveLeftovers("T.CFG"), 1);
  // Of the eight names made above, only T.CFG.tmp-abc123 is gone.
  std::vector<std::string> want = {"T.CFG",
                                   "T.CFG.tmp-",
                                   "T.CFG.tmp-HELD01",
                                   "T.CFG.tmp-link01",
                                   "T.CFG.tmp-toolong1",
                                   fs::path(pending.tempName).filename(),
                                   "X.CFG.tmp-abc123"};
  // The name of the pending file is known only at run time, so its place in the order has to be
  // found by sorting.
  std::sort(want.begin(), want.end());
  EXPECT_EQ(Names(), want);
  AbandonPendingFile(pending);
  ::close(held);
  // The one removed is HELD01, free since its descriptor was closed. A count of 2 would mean that
  // abandoning the pending file had left its temporary file behind.
  EXPECT_EQ(RemoveLeftovers("T.CFG"), 1);  // no longer held
}

TEST(SameFile, ByDeviceAndInodeForNamesAndDescriptors) {
  test::TempDir dir;
  WriteFile("A", "x");
  WriteFile("B", "x");
  fs::create_hard_link("A", "HARD");
  int fd = ::open("A", O_RDONLY);
  EXPECT_TRUE(SameFile("A", "./HARD"));
  // A and B hold the same byte, so equal content must not count as the same file.
  EXPECT_FALSE(SameFile("A", "B"));
  EXPECT_FALSE(SameFile("A", "MISSING"));
  EXPECT_TRUE(SameFile(fd, "HARD"));
  EXPECT_FALSE(SameFile(fd, "B"));
  // Neither name exists, so there is no inode to compare and the answer has to come from the paths
  // themselves.
  EXPECT_TRUE(NamesSameFile("NEW", "./NEW"));
  EXPECT_FALSE(NamesSameFile("NEW", "OTHER"));
  ::close(fd);
}

}  // namespace
}  // namespace tmx
