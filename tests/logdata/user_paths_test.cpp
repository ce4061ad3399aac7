#include "logdata/user_paths.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace tmx {
namespace {

// Sets or unsets an environment variable for one test and puts it back.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~EnvVar() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(UserPathsTest, DefaultLogFollowsTheXdgRule) {
  EnvVar home("HOME", "/home/ann");
  {
    EnvVar data("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(DefaultLogPath(), "/home/ann/.local/share/tmxlog/ACTIVITY.LOG");
  }
  {
    EnvVar data("XDG_DATA_HOME", "/data/ann");
    EXPECT_EQ(DefaultLogPath(), "/data/ann/tmxlog/ACTIVITY.LOG");
  }
  {
    EnvVar data("XDG_DATA_HOME", "relative/dir");  // not absolute: ignored
    EXPECT_EQ(DefaultLogPath(), "/home/ann/.local/share/tmxlog/ACTIVITY.LOG");
  }
}

// A relative HOME is passed over for the passwd entry's home, as an unset
// or empty one is: a relative home would put the log wherever a shell is.
TEST(UserPathsTest, TheHomeDirectoryIsAlwaysAnAbsolutePath) {
  const passwd* pw = ::getpwuid(::getuid());
  ASSERT_NE(pw, nullptr);
  const std::string own = pw->pw_dir;
  EnvVar data("XDG_DATA_HOME", nullptr);
  for (const char* value : {static_cast<const char*>(nullptr), "", "home/ann",
                            ".", "~/x"}) {
    EnvVar home("HOME", value);
    SCOPED_TRACE(value ? value : "(unset)");
    EXPECT_EQ(HomeDirectory(), own);
    EXPECT_EQ(DefaultLogPath(), own + "/.local/share/tmxlog/ACTIVITY.LOG");
    EXPECT_EQ(ExpandHome("~/a.log"), own + "/a.log");
  }
}

// What a process of a user id without a passwd entry gets, one line a value:
// the home, the default log, "~/a" expanded, and the reason for no home.
std::string PathsOfUid(uid_t uid, const char* xdg) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::unsetenv("HOME");
    xdg ? ::setenv("XDG_DATA_HOME", xdg, 1) : ::unsetenv("XDG_DATA_HOME");
    if (::setgid(uid) != 0 || ::setuid(uid) != 0) _exit(1);
    const std::string text = HomeDirectory() + "\n" + DefaultLogPath() +
                             "\n" + ExpandHome("~/a") + "\n" +
                             NoHomeReason() + "\n";
    _exit(::write(out[1], text.data(), text.size()) ==
                  static_cast<ssize_t>(text.size())
              ? 0
              : 1);
  }
  ::close(out[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = -1;
  ::waitpid(pid, &status, 0);
  return status == 0 ? text : "child failed";
}

TEST(UserPathsTest, WithoutHomeOrPasswdEntryThereIsNoDefaultLog) {
  constexpr uid_t kUid = 12345;
  if (::getuid() != 0 || ::getpwuid(kUid) != nullptr)
    GTEST_SKIP() << "needs root and a user id without a passwd entry";
  EXPECT_EQ(PathsOfUid(kUid, nullptr),
            "\n\n~/a\nHOME is not set and user id 12345 has no passwd "
            "entry\n");
  // An absolute XDG_DATA_HOME still names the log.
  EXPECT_EQ(PathsOfUid(kUid, "/data/x"),
            "\n/data/x/tmxlog/ACTIVITY.LOG\n~/a\nHOME is not set and user id "
            "12345 has no passwd entry\n");
}

TEST(UserPathsTest, OnlyALeadingTildeSlashIsTheHomeDirectory) {
  EnvVar home("HOME", "/home/ann");
  struct Case {
    const char* typed;
    const char* opened;
  };
  const Case cases[] = {
      {"~/logs/a.log", "/home/ann/logs/a.log"},
      {"~", "/home/ann"},
      {"~bob/a.log", "~bob/a.log"},
      {"a/~/b", "a/~/b"},
      {"/abs/path", "/abs/path"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExpandHome(c.typed), c.opened) << c.typed;
}

}  // namespace
}  // namespace tmx
