#include "logger/redact_log.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "logger/log_file.h"
#include "logger/logger_test_support.h"
#include "support/test_support.h"

namespace tmx::logger {
namespace {

using test::Children;
using tmx::test::ReadFile;
using tmx::test::TempDir;
using tmx::test::WriteFile;

std::int64_t Count(const Redactor& r, const RedactCounts& c,
                   const std::string& rule) {
  for (std::size_t i = 0; i < r.names.size(); ++i)
    if (r.names[i] == rule) return c.perRule[i];
  return -1;
}

// Old records with secrets among others: line ends of each kind, a line
// that is no record, an empty line, a last line without its end.
const std::string kOldLog =
    "2603150800\r\n"
    "2603150812000145  mysql -u root -pHunter2 shop\r\n"
    "2603150813000010  ls -la\r\n"
    "   2603150814000010  curl -u me:pw -H 'Authorization: Bearer abc' x\n"
    "not a record: TOKEN=abc123\r\n"
    "\r\n"
    "2603150815000001  export GITHUB_TOKEN=ghp_R4nd0mL3tt3rsAndD1g1tsXyZ012345";
const std::string kCleanLog =
    "2603150800\r\n"
    "2603150812000145  mysql -u root -p**** shop\r\n"
    "2603150813000010  ls -la\r\n"
    "   2603150814000010  curl -u me:**** -H 'Authorization: Bearer ****' x\n"
    "not a record: TOKEN=****\r\n"
    "\r\n"
    "2603150815000001  export GITHUB_TOKEN=****";

TEST(RedactLogTest, MasksTheRecordsInPlaceAndCountsThemByRule) {
  TempDir dir;
  const Redactor r = BuiltinRedactor();
  WriteFile("LOG", kOldLog);
  ASSERT_EQ(::chmod("LOG", 0640), 0);
  // A dry run counts the same and leaves every byte.
  RedactCounts dry, real;
  std::string error;
  ASSERT_TRUE(RedactLogFile("LOG", r, true, dry, &error)) << error;
  EXPECT_EQ(ReadFile("LOG"), kOldLog);
  ASSERT_TRUE(RedactLogFile("LOG", r, false, real, &error)) << error;
  EXPECT_EQ(ReadFile("LOG"), kCleanLog);
  for (const RedactCounts* c : {&dry, &real}) {
    EXPECT_EQ(c->records, 6);
    EXPECT_EQ(c->masked, 4);
    EXPECT_EQ(Count(r, *c, "password-option"), 1);
    EXPECT_EQ(Count(r, *c, "user-password"), 1);
    EXPECT_EQ(Count(r, *c, "authorization-header"), 1);
    EXPECT_EQ(Count(r, *c, "secret-assignment"), 2);
    EXPECT_EQ(RuleCounts(r, c->perRule),
              "authorization-header 1, password-option 1, user-password 1, "
              "secret-assignment 2");
  }
  struct stat st {};
  ASSERT_EQ(::stat("LOG", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Clean already: counted, not written again.
  ASSERT_TRUE(RedactLogFile("LOG", r, false, real, &error)) << error;
  EXPECT_EQ(real.masked, 0);
  struct stat again {};
  ASSERT_EQ(::stat("LOG", &again), 0);
  EXPECT_EQ(again.st_ino, st.st_ino);
  for (const auto& e : std::filesystem::directory_iterator("."))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos);
}

TEST(RedactLogTest, ALogThatIsALinkKeepsItsLink) {
  TempDir dir;
  WriteFile("REAL.LOG", kOldLog);
  ASSERT_EQ(::symlink("REAL.LOG", "LOG"), 0);
  RedactCounts c;
  std::string error;
  ASSERT_TRUE(RedactLogFile("LOG", BuiltinRedactor(), false, c, &error))
      << error;
  EXPECT_TRUE(std::filesystem::is_symlink("LOG"));
  EXPECT_EQ(ReadFile("REAL.LOG"), kCleanLog);
}

// A line far longer than a piece: secrets in its first, a middle and its
// last piece are all masked, and the line counts once.
TEST(RedactLogTest, ALineOfManyMegabytesIsMaskedPieceByPiece) {
  TempDir dir;
  const Redactor r = BuiltinRedactor();
  std::string filler;
  while (filler.size() < kRedactPieceBytes) filler += "word ";
  const std::string head = "2603150812000145  mysql -pFirst1 ";
  const std::string line = head + filler + "--password=Middle2 " + filler +
                           filler + "tail PGPASSWORD=Last3";
  WriteFile("LOG", "2603150800\r\n" + line + "\r\nls\r\n");
  RedactCounts c;
  std::string error;
  ASSERT_TRUE(RedactLogFile("LOG", r, false, c, &error)) << error;
  const std::string want = "2603150812000145  mysql -p**** " + filler +
                           "--password=**** " + filler + filler +
                           "tail PGPASSWORD=****";
  EXPECT_EQ(ReadFile("LOG"), "2603150800\r\n" + want + "\r\nls\r\n");
  EXPECT_EQ(c.records, 3);
  EXPECT_EQ(c.masked, 1);
  EXPECT_EQ(Count(r, c, "secret-assignment"), 1);
  EXPECT_EQ(Count(r, c, "password-option"), 1);
}

TEST(RedactLogTest, RefusesWhatItMustNotRewrite) {
  TempDir dir;
  ASSERT_EQ(::mkfifo("FIFO", 0600), 0);
  std::filesystem::create_directory("DIR");
  const struct {
    const char* log;
    const char* note;  // a purge's note beside the log, or nullptr
    const char* said;
  } cases[] = {
      {"MISSING", nullptr, "No such file"},
      {"DIR", nullptr, "not a regular file"},
      {"FIFO", nullptr, "not a regular file"},
      {"LOG", "LOG.purge-pending", "a purge into it is not finished"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    WriteFile("LOG", kOldLog);
    if (c.note != nullptr) WriteFile(c.note, "");
    RedactCounts counts;
    std::string error;
    for (bool dry : {true, false})
      EXPECT_FALSE(RedactLogFile(c.log, BuiltinRedactor(), dry, counts, &error));
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
    EXPECT_EQ(ReadFile("LOG"), kOldLog);
    if (c.note != nullptr) std::filesystem::remove(c.note);
  }
}

std::string SecretRecord(int writer, int n) {
  return "2603150812000001  writer " + std::to_string(writer) + " record " +
         std::to_string(n) +
         (n % 3 == 0 ? " --password=pw" + std::to_string(writer) + "x" +
                           std::to_string(n)
                     : "") +
         "\r\n";
}

// Writers append (some records with secrets, as a logger that did not mask
// would) while the log is cleaned again and again: every record arrives
// once in its writer's order, no secret is left, and each secret record is
// counted by exactly one cleaning.
TEST(RedactLogTest, AppendsWhileCleaningAreKeptAndCountedOnce) {
  constexpr int kWriters = 6;
  constexpr int kRecords = 300;
  constexpr int kSeeded = 40;
  TempDir dir;
  const Redactor r = BuiltinRedactor();
  std::string seeded = "2603150800\r\n";
  for (int n = 0; n < kSeeded; ++n) seeded += SecretRecord(99, n * 3);
  WriteFile("LOG", seeded);
  Children children;
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.push_back(children.Start([w] {
      for (int n = 0; n < kRecords; ++n)
        if (!AppendLine("LOG", SecretRecord(w, n), nullptr)) return false;
      return true;
    }));
  }
  std::int64_t masked = 0;
  int replacedWhileWriting = 0;
  const auto clean = [&] {
    RedactCounts c;
    std::string error;
    EXPECT_TRUE(RedactLogFile("LOG", r, false, c, &error)) << error;
    masked += c.masked;
    return c.masked > 0;
  };
  // Cleaned again and again until the last writer is done.
  std::vector<pid_t> running = writers;
  while (!running.empty()) {
    if (clean()) ++replacedWhileWriting;
    for (std::size_t i = 0; i < running.size();) {
      int status = 0;
      if (::waitpid(running[i], &status, WNOHANG) != running[i]) {
        ++i;
        continue;
      }
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      children.pids.erase(std::find(children.pids.begin(),
                                    children.pids.end(), running[i]));
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  clean();
  EXPECT_GE(replacedWhileWriting, 2);
  EXPECT_EQ(masked, kSeeded + kWriters * ((kRecords + 2) / 3));
  const std::string bytes = ReadFile("LOG");
  EXPECT_EQ(bytes.find("pw"), std::string::npos);
  std::vector<int> next(kWriters, 0);
  std::size_t pos = bytes.find("\r\n") + 2, lines = 0;
  while (pos < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    int w = -1, n = -1;
    ASSERT_EQ(std::sscanf(bytes.c_str() + pos + 18, "writer %d record %d", &w,
                          &n),
              2);
    if (w != 99) {
      ASSERT_EQ(n, next[w]) << "writer " << w;
      ++next[w];
    }
    ++lines;
    pos = end + 2;
  }
  EXPECT_EQ(lines, static_cast<std::size_t>(kSeeded + kWriters * kRecords));
}

bool HasTemporaryFile() {
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (e.path().filename().string().find(".tmp-") != std::string::npos)
      return true;
  return false;
}

// SIGKILL at any moment of a cleaning leaves the old log or the new one,
// each whole; the next cleaning removes what the killed one left.
TEST(RedactLogTest, AKillAtAnyMomentLeavesTheOldOrTheNewLogWhole) {
  TempDir dir;
  const Redactor r = BuiltinRedactor();
  std::string old = "2603150800\r\n", clean = old;
  for (int n = 0; n < 60000; ++n) {
    const std::string stamp = "2603150812000001  ";
    old += stamp + "make -j8 target" + std::to_string(n) +
           (n % 10 == 0 ? " TOKEN=t0k" + std::to_string(n) : "") + "\r\n";
    clean += stamp + "make -j8 target" + std::to_string(n) +
             (n % 10 == 0 ? " TOKEN=****" : "") + "\r\n";
  }
  WriteFile("LOG", old);
  // How long one whole cleaning takes, to spread the kills over it.
  const auto t0 = std::chrono::steady_clock::now();
  RedactCounts c;
  std::string error;
  ASSERT_TRUE(RedactLogFile("LOG", r, false, c, &error)) << error;
  ASSERT_EQ(ReadFile("LOG"), clean);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now() - t0)
                         .count();
  tmx::test::Rng rng{20261225};
  int midway = 0, oldSeen = 0, newSeen = 0;
  for (int trial = 0; trial < 16; ++trial) {
    WriteFile("LOG", old);
    Children children;
    const pid_t pid = children.Start([&] {
      RedactCounts counts;
      return RedactLogFile("LOG", r, false, counts, nullptr);
    });
    std::this_thread::sleep_for(std::chrono::microseconds(
        rng.Below(static_cast<int>(whole * 5 / 4) + 1)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    children.pids.clear();
    midway += HasTemporaryFile() ? 1 : 0;
    const std::string after = ReadFile("LOG");
    ASSERT_TRUE(after == old || after == clean) << "trial " << trial;
    ++(after == old ? oldSeen : newSeen);
    ASSERT_TRUE(RedactLogFile("LOG", r, false, c, &error)) << error;
    EXPECT_EQ(ReadFile("LOG"), clean);
    EXPECT_FALSE(HasTemporaryFile());
  }
  EXPECT_GT(midway, 0) << "no kill came while the new log was written";
  EXPECT_GT(oldSeen, 0);
}

}  // namespace
}  // namespace tmx::logger
