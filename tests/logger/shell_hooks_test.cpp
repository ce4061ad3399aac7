/*
 * Checks the code behind the shell hooks: finding the boot time, logging one switch-on per boot,
 * quoting and emitting shell snippets, and placing failure notes. The log tests write a "LOG" in a
 * temporary directory, call LogBootSwitchOn with the fixed boot time kBoot and compare the file's
 * bytes. Tests about locking and racing shells do this in forked children, which report through
 * their exit status. The snippet and quoting tests run real shells and compare what they print.
 */
#include "logger/shell_hooks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "logger/log_record.h"
#include "logger/logger_test_support.h"
#include "support/test_support.h"

namespace tmx::logger {
namespace {

using tmx::test::ReadFile;
using tmx::test::TempDir;
using tmx::test::WriteFile;

// 1773561600 is 08:00 on 15 March 2026 (UTC).
constexpr std::time_t kBoot = 1773561600;

// Runs the command through popen's shell and collects its standard output until fread returns 0.
// If popen fails the result is empty, so a caller expecting text sees a mismatch.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
      out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

bool Have(const char* program) {
  return Output(std::string("command -v ") + program +
                " >/dev/null && echo yes") == "yes\n";
}

// The key has to begin its line and be followed by a number: "xbtime 5" and "btime x" both give
// -1, as does text with no such line.
TEST(LoggerShellHooksTest, BootTimeFromProcStat) {
  const std::vector<std::pair<std::string, std::int64_t>> cases = {
      {"cpu  1 2 3\nintr 5\nctxt 9\nbtime 1797945840\nprocesses 77\n",
       1797945840},
      {"btime 12\n", 12},
      {"cpu 1\nprocesses 77\n", -1},
      {"xbtime 5\nbtime x\n", -1},
      {"", -1},
  };
  for (const auto& [text, want] : cases)
    EXPECT_EQ(BootTimeFromProcStat(text), want) << text;
  EXPECT_GT(ReadBootTime(), 315532800);  // this machine booted after 1980
}

struct BootCase {
  const char* what;
  std::string log;
  BootSwitchOn result;
  std::string added;  // what the log gains
};

// Records of this boot (08:05) filling more than the look at the log's end.
std::string RunsOfThisBoot() {
  // The loop stops only once the runs are longer than kBootLookBytes, so a switch-on placed before
  // them lies outside the part of the log that is looked at.
  std::string runs;
  while (runs.size() <= static_cast<std::size_t>(kBootLookBytes))
    runs += "2603150805000003  make -j8 all install\r\n";
  return runs;
}

TEST(LoggerShellHooksTest, OneSwitchOnPerBoot) {
  // The expected stamps are UTC minutes (YYMMDDHHMM), so the zone is fixed first; kBoot then reads
  // 2603150800.
  test::SetTimeZone("UTC0");
  const std::string on = "2603150800\r\n";
  const std::string lastBoot = "2603140700\r\n2603142300000003  ls\r\n";
  // Three looks long and without a line end, so the look finds neither a record nor the start of a
  // line in it.
  const std::string longLine(3 * kBootLookBytes, 'x');
  const std::string nulTail(3 * kBootLookBytes, '\0');
  // With the boot at 08:00, a switch-on at 07:59 still counts as this boot's, but one at 07:57
  // does not. When the look holds nothing but runs of this boot, the switch-on is taken to stand
  // before them; when it holds only damaged lines, nothing shows that, and a new one is appended.
  const std::vector<BootCase> cases = {
      {"empty log", "", BootSwitchOn::Appended, on},
      {"logged at the boot", "2603150800\r\n2603150805000003  ls\r\n",
       BootSwitchOn::AlreadyLogged, ""},
      {"logged by hand later", "2603150930\r\n2603150935000003  ls\r\n",
       BootSwitchOn::AlreadyLogged, ""},
      {"a minute before, the clock set after", "2603150759\r\n",
       BootSwitchOn::AlreadyLogged, ""},
      {"damaged lines after it", "2603150800\r\nB\r\n\r\nnot a record\r\n",
       BootSwitchOn::AlreadyLogged, ""},
      {"only the last boot's", lastBoot, BootSwitchOn::Appended, on},
      {"runs since the boot, no switch-on",
       "2603140700\r\n2603150805000003  ls\r\n", BootSwitchOn::Appended, on},
      {"an old switch-on after the slack", "2603150757\r\n",
       BootSwitchOn::Appended, on},
      // The switch-on is a record of its own after a line cut short.
      {"a last line without its end", "2603142300000003  ls",
       BootSwitchOn::Appended, "\r\n" + on},
      {"a last line longer than the look", lastBoot + longLine,
       BootSwitchOn::Appended, "\r\n" + on},
      {"a NUL tail longer than the look", lastBoot + nulTail,
       BootSwitchOn::Appended, "\r\n" + on},
      {"switched on, then a tail longer than the look", on + nulTail,
       BootSwitchOn::Appended, "\r\n" + on},
      {"this boot's runs fill the look", on + RunsOfThisBoot(),
       BootSwitchOn::AlreadyLogged, ""},
      {"damaged lines fill the look", on + longLine + "\r\n",
       BootSwitchOn::Appended, on},
  };
  TempDir dir;
  for (const BootCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("LOG", c.log);
    std::string error;
    EXPECT_EQ(LogBootSwitchOn("LOG", kBoot, &error), c.result) << error;
    // The old bytes must stay as they were, with the addition right behind them. Comparing inside
    // EXPECT_TRUE keeps a mismatch from printing logs several looks long.
    EXPECT_TRUE(ReadFile("LOG") == c.log + c.added);
    // The next shell finds it.
    EXPECT_EQ(LogBootSwitchOn("LOG", kBoot, &error),
              BootSwitchOn::AlreadyLogged);
  }
}

// The file description that holds the log's lock, as another tmxlog would.
int HoldLock(const char* path) {
  // An flock belongs to the open file description, which a forked child shares. O_APPEND makes
  // writes through this descriptor land at the log's end.
  const int fd = ::open(path, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::flock(fd, LOCK_EX);
  return fd;
}

// True once pid waits for an flock (its "->" line of /proc/locks).
bool WaitsForALock(pid_t pid) {
  // The spaces keep pid 123 from matching inside 41234.
  const std::string waiter = " " + std::to_string(pid) + " ";
  for (int i = 0; i < 1000; ++i) {
    const std::string locks = ReadFile("/proc/locks");
    for (std::size_t at = 0; at < locks.size();) {
      std::size_t nl = locks.find('\n', at);
      if (nl == std::string::npos) nl = locks.size();
      const std::string line = locks.substr(at, nl - at);
      if (line.find("-> FLOCK") != std::string::npos &&
          line.find(waiter) != std::string::npos)
        return true;
      at = nl + 1;
    }
    ::usleep(10 * 1000);
  }
  // Reached after 1000 tries with 10 ms between them, about ten seconds, well within the 20-second
  // alarm of BootInChild.
  return false;
}

// LogBootSwitchOn in a child, without the parent's hold on the lock.
pid_t BootInChild(int held) {
  // The child closes its copy of the descriptor, or the parent's close would not release the lock.
  // The alarm ends a child that stays blocked, which ExitOf reports as -1.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(held);
    ::alarm(20);
    // The result travels as the exit status. _exit skips the destructors and exit handlers copied
    // from the parent, which still needs its temporary directory.
    _exit(static_cast<int>(LogBootSwitchOn("LOG", kBoot, nullptr)));
  }
  return pid;
}

int ExitOf(pid_t pid) {
  int status = -1;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, a value no exit status can have.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LoggerShellHooksTest, TheLookAtTheLogTakesNoLock) {
  test::SetTimeZone("UTC0");
  TempDir dir;
  WriteFile("LOG", "2603150800\r\n2603150805000003  ls\r\n");
  // Held until the child has ended: a child that waited for the lock would be killed by its alarm
  // and fail the comparison.
  const int held = HoldLock("LOG");
  ASSERT_GE(held, 0);
  // A long append or a purge holds the lock: a shell whose boot is logged
  // does not wait for it.
  EXPECT_EQ(ExitOf(BootInChild(held)),
            static_cast<int>(BootSwitchOn::AlreadyLogged));
  ::close(held);
}

// Another shell's switch-on goes in, or the log is replaced by one that has
// it, between the look and the lock: the waiting shell adds none.
TEST(LoggerShellHooksTest, ASwitchOnWrittenWhileWaitingForTheLockCounts) {
  test::SetTimeZone("UTC0");
  TempDir dir;
  const std::string before = "2603140700\r\n2603142300000003  ls\r\n";
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replaced" : "appended");
    WriteFile("LOG", before);
    const int held = HoldLock("LOG");
    ASSERT_GE(held, 0);
    const pid_t child = BootInChild(held);
    // Seeing the child blocked proves that its first look is over and found no switch-on. Changing
    // the log earlier could let that look find the record, and the second check would go untested.
    ASSERT_TRUE(WaitsForALock(child));
    if (replace) {
      WriteFile("NEW", before + "2603150800\r\n");
      // The child waits on the lock of the old file, which no longer has the name LOG. It finds
      // the switch-on only by looking at the file that now has the name.
      ASSERT_EQ(::rename("NEW", "LOG"), 0);
    } else {
      ASSERT_EQ(::write(held, "2603150800\r\n", 12), 12);
    }
    ::close(held);
    EXPECT_EQ(ExitOf(child), static_cast<int>(BootSwitchOn::AlreadyLogged));
    EXPECT_EQ(ReadFile("LOG"), before + "2603150800\r\n");
  }
}

// No LOG exists at the start, so the children also race to create it.
TEST(LoggerShellHooksTest, ShellsStartingTogetherLogOneSwitchOn) {
  test::SetTimeZone("UTC0");
  TempDir dir;
  std::vector<pid_t> pids;
  for (int i = 0; i < 8; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::alarm(60);
      // Exits with 1 for Failed and 0 otherwise, since which child appends and which find the
      // record done is left open.
      _exit(LogBootSwitchOn("LOG", kBoot, nullptr) == BootSwitchOn::Failed);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = -1;
    ::waitpid(pid, &status, 0);
    // The raw status is 0 only for a normal exit with code 0, so a child killed by its alarm fails
    // here too.
    EXPECT_EQ(status, 0);
  }
  EXPECT_EQ(ReadFile("LOG"), "2603150800\r\n");
}

TEST(LoggerShellHooksTest, QuotedTextComesBackUnchangedFromTheShell) {
  for (const std::string s :
       {"plain", "it's", "$HOME `id` \"x\" \\n", "a\nb", ""}) {
    EXPECT_EQ(Output("printf %s " + ShellQuote(s)), s);
  }
}

TEST(LoggerShellHooksTest, SnippetsAreValidShellCode) {
  TempDir dir;
  struct Case {
    Shell shell;
    const char* program;
  };
  for (const Case& c : {Case{Shell::Bash, "bash"}, Case{Shell::Zsh, "zsh"}}) {
    if (!Have(c.program)) {
      std::printf("(%s is not installed; its snippet is not checked here)\n",
                  c.program);
      continue;
    }
    for (const char* noteDir : {"/run/it's mine", ""}) {
      WriteFile("snippet",
                InitSnippet(c.shell, "/opt/it's here/tmxlog", "/var/my log",
                            noteDir));
      // With -n the shell parses without running anything. Errors join the output through 2>&1, so
      // even a warning beside a successful parse breaks the match. The apostrophes and spaces in
      // the paths test the quoting.
      EXPECT_EQ(Output(std::string(c.program) + " -n snippet 2>&1 && echo ok"),
                "ok\n")
          << c.program << " " << noteDir;
    }
    // Sourced by a shell that is not interactive, it does nothing.
    EXPECT_EQ(Output(std::string(c.program) +
                     " -c '. ./snippet; echo ${__tmxlog_bin-unset}'"),
              "unset\n")
        << c.program;
  }
}

// The first failure's note is kept; a note is never written through a link
// (another user may plant one where /tmp is shared).
TEST(LoggerShellHooksTest, TheFirstFailureIsNotedAndNoLinkIsFollowed) {
  TempDir dir;
  WriteHookNote("note", "tmxlog: not logged: first");
  WriteHookNote("note", "tmxlog: not logged: second");
  EXPECT_EQ(ReadFile("note"), "tmxlog: not logged: first\n");
  WriteFile("target", "mine\n");
  // The link's target exists, so a write that followed the link would show in its contents.
  ASSERT_EQ(::symlink("target", "planted"), 0);
  WriteHookNote("planted", "tmxlog: not logged: x");
  EXPECT_EQ(ReadFile("target"), "mine\n");
}

// Sets or unsets XDG_RUNTIME_DIR for one test and puts it back.
struct RuntimeDir {
  // Empty when the variable was unset, so the destructor unsets it again instead of leaving an
  // empty value. The text is copied because setenv may invalidate the pointer from getenv.
  std::optional<std::string> old;
  explicit RuntimeDir(const char* value) {
    if (const char* v = ::getenv("XDG_RUNTIME_DIR")) old = v;
    value ? ::setenv("XDG_RUNTIME_DIR", value, 1) : ::unsetenv("XDG_RUNTIME_DIR");
  }
  ~RuntimeDir() {
    old ? ::setenv("XDG_RUNTIME_DIR", old->c_str(), 1)
        : ::unsetenv("XDG_RUNTIME_DIR");
  }
};

TEST(LoggerShellHooksTest, NotesGoToAPrivateDirectoryOnly) {
  TempDir dir;
  const std::string here = dir.path().string();
  ASSERT_EQ(::mkdir("private", 0700), 0);
  ASSERT_EQ(::mkdir("shared", 0700), 0);
  // The umask can strip bits from mkdir's mode, while chmod sets all of 0777.
  ASSERT_EQ(::chmod("shared", 0777), 0);
  const std::string tmp = "/tmp/tmxlog-" + std::to_string(::geteuid());
  struct Case {
    std::optional<std::string> runtime;
    std::string want;
  };
  const std::vector<Case> cases = {
      {here + "/private", here + "/private"},
      {here + "/shared", tmp},  // others could plant or read notes there
      {"relative", tmp},
      {here + "/missing", tmp},
      {std::nullopt, tmp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runtime.value_or("(unset)"));
    // Lives for one round of the loop, so each case starts from the original environment.
    RuntimeDir runtime(c.runtime ? c.runtime->c_str() : nullptr);
    EXPECT_EQ(HookNoteDirectory(), c.want);
  }
  struct stat st {};
  // lstat does not follow a link, so a link to a directory at this name would fail the S_ISDIR
  // check. The mask 077 then requires that group and others have no access.
  ASSERT_EQ(::lstat(tmp.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u);
}

}  // namespace
}  // namespace tmx::logger
