#include "logger/shell_hooks.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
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
};

TEST(LoggerShellHooksTest, OneSwitchOnPerBoot) {
  test::SetTimeZone("UTC0");
  const std::vector<BootCase> cases = {
      {"empty log", "", BootSwitchOn::Appended},
      {"logged at the boot", "2603150800\r\n2603150805000003  ls\r\n",
       BootSwitchOn::AlreadyLogged},
      {"logged by hand later", "2603150930\r\n2603150935000003  ls\r\n",
       BootSwitchOn::AlreadyLogged},
      {"a minute before, the clock set after", "2603150759\r\n",
       BootSwitchOn::AlreadyLogged},
      {"damaged lines after it", "2603150800\r\nB\r\n\r\nnot a record\r\n",
       BootSwitchOn::AlreadyLogged},
      {"only the last boot's", "2603140700\r\n2603142300000003  ls\r\n",
       BootSwitchOn::Appended},
      {"runs since the boot, no switch-on",
       "2603140700\r\n2603150805000003  ls\r\n", BootSwitchOn::Appended},
      {"an old switch-on after the slack", "2603150757\r\n",
       BootSwitchOn::Appended},
  };
  TempDir dir;
  for (const BootCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("LOG", c.log);
    std::string error;
    EXPECT_EQ(LogBootSwitchOn("LOG", kBoot, &error), c.result) << error;
    const std::string want =
        c.log + (c.result == BootSwitchOn::Appended ? "2603150800\r\n" : "");
    EXPECT_EQ(ReadFile("LOG"), want);
  }
}

TEST(LoggerShellHooksTest, ShellsStartingTogetherLogOneSwitchOn) {
  test::SetTimeZone("UTC0");
  TempDir dir;
  std::vector<pid_t> pids;
  for (int i = 0; i < 8; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::alarm(60);
      _exit(LogBootSwitchOn("LOG", kBoot, nullptr) == BootSwitchOn::Failed);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = -1;
    ::waitpid(pid, &status, 0);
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
    WriteFile("snippet",
              InitSnippet(c.shell, "/opt/it's here/tmxlog", "/var/my log"));
    EXPECT_EQ(Output(std::string(c.program) + " -n snippet 2>&1 && echo ok"),
              "ok\n")
        << c.program;
    // Sourced by a shell that is not interactive, it does nothing.
    EXPECT_EQ(Output(std::string(c.program) +
                     " -c '. ./snippet; echo ${__tmxlog_bin-unset}'"),
              "unset\n")
        << c.program;
  }
}

}  // namespace
}  // namespace tmx::logger
