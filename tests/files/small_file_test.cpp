// The one reader of small files: what it refuses, without blocking or
// following a planted link, and how a failing or interrupted read shows.
#include "files/small_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tmx {
namespace {

using test::WriteFile;

// A seam whose reads hand out at most 100 bytes; call number failAt (from
// 1) fails with failWith, and with EINTR every odd call is interrupted.
int calls = 0;
// 0 stands for no failure, since the first call already has number 1.
int failAt = 0;
int failWith = 0;
bool interrupt = false;

ssize_t SlowRead(int fd, void* to, std::size_t n) {
  ++calls;
  // Comes before the interruption, so a call chosen to fail reports failWith even when its number
  // is odd.
  if (calls == failAt) {
    errno = failWith;
    return -1;
  }
  if (interrupt && calls % 2 == 1) {
    errno = EINTR;
    return -1;
  }
  // With this cap the 1000 bytes of kText need at least ten reads, so a reader that took one short
  // read for the whole file would be caught.
  return ::read(fd, to, std::min<std::size_t>(n, 100));
}

// Sets the shared counters anew, so the result serves one read: a second read with it would go on
// counting from where the first stopped.
FileOps Slow(int at, int error, bool eintr) {
  calls = 0;
  failAt = at;
  failWith = error;
  interrupt = eintr;
  FileOps ops;
  ops.read = SlowRead;
  return ops;
}

struct Case {
  const char* name;
  std::function<void()> make;  // makes "F" (or not)
  // Run just before the read, not while the table is built. Slow() sets globals, so calling it in
  // the table itself would leave every row with the settings of the last call.
  std::function<void(SmallFileRules&)> rules;
  ReadFault fault;
  std::string text;  // what is read, when fault is None
  int error = 0;     // the errno of CannotRead
};

// The length matters to the rows on limits: 1000 bytes pass with most at 1000 and are refused at
// 999.
const std::string kText(1000, 'x');
const auto kAsIs = [](SmallFileRules&) {};

std::vector<Case> Cases() {
  const auto file = [] { WriteFile("F", kText); };
  return {
      {"a regular file", file, kAsIs, ReadFault::None, kText},
      {"an empty file", [] { WriteFile("F", ""); }, kAsIs, ReadFault::None, ""},
      {"no file", [] {}, kAsIs, ReadFault::Missing, ""},
      {"a FIFO", [] { ::mkfifo("F", 0600); }, kAsIs, ReadFault::NotRegular, ""},
      {"a directory", [] { ::mkdir("F", 0700); }, kAsIs, ReadFault::NotRegular,
       ""},
      {"a link, refused",
       [] {
         // G is a plain file that would be read without complaint, so the link alone is the reason
         // for the fault.
         WriteFile("G", kText);
         ::symlink("G", "F");
       },
       kAsIs, ReadFault::Link, ""},
      {"a link, followed",
       [] {
         WriteFile("G", kText);
         ::symlink("G", "F");
       },
       [](SmallFileRules& r) { r.followLink = true; }, ReadFault::None, kText},
      {"a link to a FIFO, followed",
       [] {
         ::mkfifo("G", 0600);
         ::symlink("G", "F");
       },
       [](SmallFileRules& r) { r.followLink = true; }, ReadFault::NotRegular,
       ""},
      {"just the limit", file, [](SmallFileRules& r) { r.most = 1000; },
       ReadFault::None, kText},
      {"over the limit", file, [](SmallFileRules& r) { r.most = 999; },
       ReadFault::TooLarge, ""},
      {"a read failing mid-file", file,
       [](SmallFileRules& r) { r.ops = Slow(3, EIO, false); },
       ReadFault::CannotRead, "", EIO},
      {"every other read interrupted", file,
       [](SmallFileRules& r) { r.ops = Slow(0, 0, true); }, ReadFault::None,
       kText},
      {"others may write it, own asked",
       [] {
         // The mode is set by chmod after the file is made, because the umask could take the write
         // bits away from a mode given at creation.
         WriteFile("F", kText);
         ::chmod("F", 0666);
       },
       [](SmallFileRules& r) { r.own = Own::Yours; }, ReadFault::OthersMayWrite,
       ""},
      {"its group may write it, yours asked",
       [] {
         // The same 0660 is accepted for Yours here and refused for Private in the next row: group
         // write is what tells the two apart.
         WriteFile("F", kText);
         ::chmod("F", 0660);
       },
       [](SmallFileRules& r) { r.own = Own::Yours; }, ReadFault::None, kText},
      {"its group may write it, private asked",
       [] {
         WriteFile("F", kText);
         ::chmod("F", 0660);
       },
       [](SmallFileRules& r) { r.own = Own::Private; },
       ReadFault::OthersMayWrite, ""},
      {"a second name, a note asked",
       [] {
         // Mode 0600 gives nobody else access, so the refusal comes from the second name alone. It
         // is reported with the same fault as a file others may write.
         WriteFile("F", kText);
         ::chmod("F", 0600);
         ::link("F", "G");
       },
       [](SmallFileRules& r) { r.own = Own::PrivateNote; },
       ReadFault::OthersMayWrite, ""},
      {"a directory, own asked", [] { ::mkdir("F", 0700); },
       [](SmallFileRules& r) { r.own = Own::Yours; }, ReadFault::NotRegular,
       ""},
  };
}

TEST(SmallFile, ReadsOnlyARegularFileWithinItsLimitAndSaysWhatElse) {
  for (const Case& c : Cases()) {
    // Each row gets an empty working directory, since the rows share the names F and G.
    test::TempDir dir;
    c.make();
    SmallFileRules rules;
    c.rules(rules);
    ::alarm(10);  // a FIFO opened for a blocking read would wait forever
    const SmallFile f = ReadSmallFile("F", rules);
    ::alarm(0);
    EXPECT_EQ(f.fault, c.fault) << c.name << ": " << ReadFaultText(f);
    // A fault hands out no partial text: when the third read fails, up to 200 bytes have already
    // come in, and the text must still be empty.
    EXPECT_EQ(f.text, c.text) << c.name;
    if (c.fault == ReadFault::CannotRead) {
      EXPECT_EQ(f.error, c.error) << c.name;
    }
    // Read() goes by the fault and not by the text, so an empty file counts as read.
    EXPECT_EQ(f.Read(), c.fault == ReadFault::None) << c.name;
  }
}

// stat gives a size of 0 for such a file, so the reader has to go on until a read returns nothing
// instead of trusting the size.
TEST(SmallFile, AFileOfProcIsReadToItsEndThoughItsSizeSaysNothing) {
  SmallFileRules rules;
  rules.followLink = true;
  rules.most = 1 << 20;
  const SmallFile f = ReadSmallFile("/proc/self/status", rules);
  ASSERT_TRUE(f.Read()) << ReadFaultText(f);
  EXPECT_NE(f.text.find("Pid:"), std::string::npos);
  // The last byte being a line end shows that the text was not cut off within a line.
  EXPECT_EQ(f.text.back(), '\n');
}

// Another user's file, and one this user may not read: as root, the user
// nobody is what the reader runs as (in a child, as setpriv would run it).
int AsNobody(const std::function<int()>& run) {
  // Done in a child because the test process could not become root again. What run returns travels
  // as an exit status, so it must fit in 0 to 255 and stay clear of 98 and 99.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The user id goes last: once it is given up, the process may no longer change its groups. If
    // a step fails, run is not called and the status is 99.
    const bool dropped = ::setgroups(0, nullptr) == 0 &&
                         ::setresgid(65534, 65534, 65534) == 0 &&
                         ::setresuid(65534, 65534, 65534) == 0;
    ::_exit(dropped ? run() : 99);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // 98 means that the child was ended by a signal, the alarm's or another, and gave no status of
  // its own.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

TEST(SmallFile, APermissionDeniedAndAnotherUsersFileAreSaid) {
  test::TempDir dir;
  WriteFile("F", kText);
  ASSERT_EQ(::chmod("F", 0600), 0);
  if (::geteuid() != 0) {
    // Mode 0 shuts out even the owner, which is how an ordinary user can bring about the denial.
    // Root would still be let in, hence the check of the user above.
    ASSERT_EQ(::chmod("F", 0), 0);
    const SmallFile f = ReadSmallFile("F");
    EXPECT_EQ(f.fault, ReadFault::CannotRead);
    EXPECT_EQ(ReadFaultText(f), "CANNOT BE READ: PERMISSION DENIED");
    GTEST_SKIP() << "another user's file needs root to be made";
  }
  // The other user must be able to pass through the directory; otherwise the 0644 case below would
  // be denied there and never reach the check of the owner.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  // The fault as an exit status; 100 for a permission denied.
  const auto read = [] {
    SmallFileRules rules;
    rules.own = Own::Yours;
    const SmallFile f = ReadSmallFile("F", rules);
    // Only EACCES becomes 100. Any other failure to read returns the number of its fault and so
    // fails the comparison.
    const bool denied = f.fault == ReadFault::CannotRead && f.error == EACCES;
    return denied ? 100 : static_cast<int>(f.fault);
  };
  EXPECT_EQ(AsNobody(read), 100);
  // Now the file can be opened by anyone, so what stops the reader is the owner and no longer the
  // mode.
  ASSERT_EQ(::chmod("F", 0644), 0);
  EXPECT_EQ(AsNobody(read), static_cast<int>(ReadFault::NotYours));
  // The child sends back just a number, so the wording is checked on a result put together by
  // hand.
  EXPECT_EQ(ReadFaultText(SmallFile{ReadFault::NotYours, 0, ""}),
            "IS NOT YOURS");
}

TEST(SmallFile, OpenCheckedHandsOutTheDescriptorOfWhatPassed) {
  test::TempDir dir;
  WriteFile("F", kText);
  SmallFile fault;
  struct stat st {};
  const int fd = OpenChecked("F", {}, O_RDWR, &fault, &st);
  ASSERT_GE(fd, 0) << ReadFaultText(fault);
  EXPECT_EQ(st.st_size, 1000);
  EXPECT_EQ(::write(fd, "y", 1), 1);  // open for writing as asked
  char c = 0;
  // The write moved the descriptor to offset 1, where an x stands. Getting the y shows that
  // ReadSome reads at the offset it is given, here 0.
  EXPECT_EQ(ReadSome(fd, &c, 1, 0), 1);
  EXPECT_EQ(c, 'y');
  ::close(fd);
  ASSERT_EQ(::symlink("F", "L"), 0);
  // F passed the same rules a moment ago, so only the link can be the reason for the refusal.
  EXPECT_EQ(OpenChecked("L", {}, O_RDONLY, &fault), -1);
  EXPECT_EQ(ReadFaultText(fault), "IS A LINK");
}

}  // namespace
}  // namespace tmx
