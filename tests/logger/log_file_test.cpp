#include "logger/log_file.h"

#include <fcntl.h>
#include <signal.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "logdata/user_paths.h"
#include "logger/log_record.h"
#include "logger/logger_test_support.h"
#include "support/test_support.h"

namespace tmx::logger {
namespace {

using tmx::test::ReadFile;
using tmx::test::TempDir;
using test::Children;
using tmx::test::WriteFile;

std::string Record(int writer, int n) {
  return *RunRecordLine(
      1773562320 + n, n % 7,
      "writer " + std::to_string(writer) + " record " + std::to_string(n));
}

// What the purge does to the log, reduced to its protocol: under the log's
// lock, copy it to a work file and rename that over the log.
void ReplaceLikeThePurge(const std::string& log) {
  const int fd = ::open(log.c_str(), O_RDONLY);
  if (fd < 0) return;
  ::flock(fd, LOCK_EX);
  const std::string bytes = ReadFile(log);
  const std::string work = log + ".work";
  WriteFile(work, bytes);
  std::filesystem::rename(work, log);
  ::close(fd);
}

TEST(LoggerFileTest, AppendsWholeLinesInOrderToAPrivateFile) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(AppendLine("LOG", "2603150812\r\n", &error)) << error;
  ASSERT_TRUE(AppendLine("LOG", Record(1, 2), &error)) << error;
  EXPECT_EQ(ReadFile("LOG"), "2603150812\r\n" + Record(1, 2));
  struct stat st {};
  ASSERT_EQ(::stat("LOG", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A full disk, or a file size limit, lets a write go through in part: the
// part is cut away again, so the next record does not join it.
TEST(LoggerFileTest, AShortWriteIsCutBackAndReported) {
  TempDir dir;
  const std::string first = "2603150800\r\n";
  WriteFile("LOG", first);
  const std::string record = Record(1, 1);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Room for the first record and a few bytes of the next.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{first.size() + 5, first.size() + 5};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    const bool ok = AppendLine("LOG", record, &error);
    ::_exit(!ok && error.find("File too large") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the append did not fail";
  EXPECT_EQ(ReadFile("LOG"), first);
  std::string error;
  ASSERT_TRUE(AppendLine("LOG", record, &error)) << error;
  EXPECT_EQ(ReadFile("LOG"), first + record);
}

TEST(LoggerFileTest, FailsWhereTheLogCannotBeCreated) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(AppendLine("missing/LOG", "2603150812\r\n", &error));
  EXPECT_NE(error.find("missing/LOG"), std::string::npos) << error;
}

TEST(LoggerFileTest, DefaultLogIsUnderHomeAndItsDirectoriesAreMade) {
  TempDir dir;
  const std::string home = dir.path().string() + "/home";
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("XDG_DATA_HOME");
  const std::string log = tmx::DefaultLogPath();
  EXPECT_EQ(log, home + "/.local/share/tmxlog/ACTIVITY.LOG");
  std::string error;
  ASSERT_TRUE(MakeParentDirectories(log, &error)) << error;
  ASSERT_TRUE(AppendLine(log, "2603150812\r\n", &error)) << error;
  EXPECT_EQ(ReadFile(log), "2603150812\r\n");
}

TEST(LoggerFileTest, LinesBackwardAcrossBlocksAndLineEnds) {
  TempDir dir;
  // Lines of many lengths, so they straddle the reader's blocks, with every
  // kind of line end and empty lines between them.
  std::string bytes;
  std::vector<std::string> lines;
  const char* ends[] = {"\r\n", "\n", "\r", "\r\n\r\n"};
  for (int i = 0; i < 6000; ++i) {
    std::string line = std::to_string(i) + std::string(i % 97, 'x');
    if (i % 1000 == 999)
      line += std::string(70000, 'y');  // longer than a block
    lines.push_back(line);
    bytes += line + ends[i % 4];
  }
  bytes += "last without an end";
  lines.push_back("last without an end");
  WriteFile("LOG", bytes);
  const int fd = ::open("LOG", O_RDONLY);
  ASSERT_GE(fd, 0);
  std::vector<std::string> got;
  ForEachLineBackward(fd, [&](std::string_view l) {
    got.emplace_back(l);
    return true;
  });
  std::reverse(lines.begin(), lines.end());
  EXPECT_EQ(got, lines);
  // Stopping early hands out no more lines.
  int calls = 0;
  ForEachLineBackward(fd, [&](std::string_view) { return ++calls < 3; });
  EXPECT_EQ(calls, 3);
  ::close(fd);
}

TEST(LoggerFileTest, LastStampIsTheLastLineThatHasOne) {
  TempDir dir;
  struct Case {
    std::string bytes;
    std::int64_t key;
  };
  const std::vector<Case> cases = {
      {"", -1},
      {"no stamp here\r\n", -1},
      {"2603150812\r\n" + Record(1, 0), LineStampKey(Record(1, 0))},
      {Record(1, 0) + "B\r\n\r\n  \r\n", LineStampKey(Record(1, 0))},
      {"9912312359\r\n0001010000\r\n", 1000101'0000},
  };
  for (const Case& c : cases) {
    WriteFile("LOG", c.bytes);
    const int fd = ::open("LOG", O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(LastStampKey(fd), c.key) << c.bytes;
    ::close(fd);
  }
}

// True when the process has the file of this inode open for writing (the
// child's copy of the test's own read-only descriptor does not count).
bool HasOpenForWriting(pid_t pid, ino_t inode) {
  std::error_code ec;
  const std::string proc = "/proc/" + std::to_string(pid);
  for (const auto& e : std::filesystem::directory_iterator(proc + "/fd", ec)) {
    struct stat st {};
    if (::stat(e.path().c_str(), &st) != 0 || st.st_ino != inode) continue;
    // Read with plain calls: the descriptor may be gone by now.
    char info[512] = {};
    const int fd = ::open(
        (proc + "/fdinfo/" + e.path().filename().string()).c_str(), O_RDONLY);
    if (fd < 0) continue;
    const ssize_t n = ::read(fd, info, sizeof info - 1);
    ::close(fd);
    if (n <= 0) continue;
    const std::string_view text(info, static_cast<std::size_t>(n));
    const std::size_t at = text.find("flags:");
    if (at == std::string_view::npos) continue;
    const long flags = std::strtol(info + at + 6, nullptr, 8);
    if ((flags & O_ACCMODE) != O_RDONLY) return true;
  }
  return false;
}

TEST(LoggerFileTest, AnAppendWaitingForThePurgeGoesToTheReplacedLog) {
  test::SetTimeZone("UTC0");
  TempDir dir;
  WriteFile("LOG", "2603150800\r\n");
  const int lock = ::open("LOG", O_RDONLY);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  struct stat old {};
  ASSERT_EQ(::stat("LOG", &old), 0);
  ASSERT_EQ(::link("LOG", "OLD"), 0);  // keeps the old file reachable
  Children children;
  // The child must not share the purge's open file, or its lock with it.
  const pid_t child = children.Start(
      [] { return AppendLine("LOG", Record(1, 1), nullptr); }, {lock});
  // The writer has the old file open and waits for its lock.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!HasOpenForWriting(child, old.st_ino) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const bool opened = HasOpenForWriting(child, old.st_ino);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string whileLocked = ReadFile("OLD");
  // Now the purge puts its copy in place and lets go.
  WriteFile("NEW", "2603150800\r\n");
  std::filesystem::rename("NEW", "LOG");
  ::close(lock);
  EXPECT_TRUE(children.Wait(child));
  EXPECT_TRUE(opened);
  EXPECT_EQ(whileLocked, "2603150800\r\n");
  EXPECT_EQ(ReadFile("OLD"), "2603150800\r\n");
  EXPECT_EQ(ReadFile("LOG"), "2603150800\r\n" + Record(1, 1));
}

// A lock of the log another user holds (one who may read it) would keep
// every record waiting for ever: the record is refused in one line at
// once; the user's own lock is still waited for.
TEST(LoggerFileTest, ALockAnotherUserHoldsIsSaidInsteadOfWaitedFor) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user's lock needs root";
  test::SetTimeZone("UTC0");
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  WriteFile("LOG", "2603150800\r\n");
  ASSERT_EQ(::chmod("LOG", 0644), 0);
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    const bool dropped = ::setgroups(0, nullptr) == 0 &&
                         ::setresgid(65534, 65534, 65534) == 0 &&
                         ::setresuid(65534, 65534, 65534) == 0;
    const int fd = dropped ? ::open("LOG", O_RDONLY) : -1;
    const char ok = fd >= 0 && ::flock(fd, LOCK_SH) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    char c;
    (void)!::read(release[0], &c, 1);  // until the test closes its end
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(AppendLine("LOG", Record(1, 1), &error));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(error, "LOG is locked by another user: nothing written");
  EXPECT_EQ(ReadFile("LOG"), "2603150800\r\n");
  ::close(release[1]);
  ::waitpid(holder, nullptr, 0);
  ::close(ready[0]);
  // The user's own lock, let go a moment later: the record waits and goes in.
  const int own = ::open("LOG", O_RDONLY);
  ASSERT_EQ(::flock(own, LOCK_SH), 0);
  std::thread letGo([own] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::close(own);
  });
  EXPECT_TRUE(AppendLine("LOG", Record(1, 2), &error)) << error;
  letGo.join();
  EXPECT_EQ(ReadFile("LOG"), "2603150800\r\n" + Record(1, 2));
}

class LoggerConcurrentAppendTest : public ::testing::TestWithParam<bool> {};

// Many shells append at once, with or without a purge replacing the log the
// whole time: every record arrives once, whole, in each writer's order.
TEST_P(LoggerConcurrentAppendTest, NoRecordIsLostOrInterleaved) {
  test::SetTimeZone("UTC0");
  const bool purging = GetParam();
  constexpr int kWriters = 8;
  constexpr int kRecords = 250;
  TempDir dir;
  WriteFile("LOG", "2603150800\r\n");
  Children children;
  pid_t purger = -1;
  if (purging) {
    purger = children.Start([] {
      int rounds = 0;
      while (!std::filesystem::exists("STOP")) {
        ReplaceLikeThePurge("LOG");
        if (++rounds == 1) WriteFile("PURGING", "");
        // A breath between purges: without it the purge, which always
        // wants the lock again at once, starves the writers for seconds.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
      WriteFile("ROUNDS", std::to_string(rounds));
      return true;
    });
  }
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.push_back(children.Start([w, purging] {
      // The writers start once the purge is under way.
      for (int i = 0; purging && !std::filesystem::exists("PURGING"); ++i) {
        if (i > 20000) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
      for (int n = 0; n < kRecords; ++n) {
        std::string error;
        if (!AppendLine("LOG", Record(w, n), &error)) {
          std::fprintf(stderr, "writer %d: %s\n", w, error.c_str());
          return false;
        }
      }
      return true;
    }));
  }
  for (pid_t pid : writers) EXPECT_TRUE(children.Wait(pid));
  if (purging) {
    WriteFile("STOP", "");
    EXPECT_TRUE(children.Wait(purger));
    // The first replacement came before the writers started.
    EXPECT_GE(std::stoi("0" + ReadFile("ROUNDS")), 2)
        << "the log was not replaced while the writers ran";
  }
  const std::string bytes = ReadFile("LOG");
  std::vector<int> next(kWriters, 0);
  std::size_t pos = bytes.find("\r\n") + 2;
  ASSERT_EQ(bytes.substr(0, pos), "2603150800\r\n");
  std::set<std::string> seen;
  while (pos < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos) << "a cut line at " << pos;
    const std::string line = bytes.substr(pos, end + 2 - pos);
    pos = end + 2;
    int w = -1, n = -1;
    ASSERT_EQ(std::sscanf(line.c_str() + 18, "writer %d record %d", &w, &n), 2)
        << line;
    ASSERT_TRUE(w >= 0 && w < kWriters) << line;
    EXPECT_EQ(line, Record(w, n));
    EXPECT_EQ(n, next[w]) << "writer " << w << " out of order or lost";
    next[w] = n + 1;
  }
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(next[w], kRecords) << w;
  EXPECT_EQ(test::ReadLog("LOG").size(), 1u + kWriters * kRecords);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutPurge, LoggerConcurrentAppendTest,
                         ::testing::Values(false, true), [](const auto& info) {
                           return info.param ? "WhilePurging" : "Alone";
                         });

}  // namespace
}  // namespace tmx::logger
