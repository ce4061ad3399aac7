#include "logdata/user_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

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
