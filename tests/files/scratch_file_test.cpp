#include "files/scratch_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/test_support.h"

namespace tmx {
namespace {

namespace fs = std::filesystem;

// The directory an open file without a name lies in, from /proc.
std::string DirectoryOf(std::FILE* f) {
  char buf[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(::fileno(f));
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return "";
  const std::string target(buf, static_cast<std::size_t>(n));
  return target.substr(0, target.rfind('/'));
}

std::string Names(const std::string& dir) {
  std::string names;
  for (const auto& e : fs::directory_iterator(dir))
    names += e.path().filename().string() + " ";
  return names;
}

TEST(ScratchFileTest, MadeInTmpdirOrElseTmpAndLeavesNoName) {
  test::TempDir dir;
  const std::string here = fs::canonical(dir.path()).string();
  fs::create_directory("full");
  struct Case {
    std::optional<std::string> tmpdir;
    std::string where;
  };
  const Case cases[] = {
      {here, here},
      {std::nullopt, "/tmp"},
      {"relative", "/tmp"},         // not a path one can rely on
      {here + "/missing", "/tmp"},  // not there
      {here + "/full/../full", here + "/full"},
  };
  const std::optional<std::string> old =
      ::getenv("TMPDIR") ? std::optional<std::string>(::getenv("TMPDIR"))
                         : std::nullopt;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpdir.value_or("(unset)"));
    c.tmpdir ? ::setenv("TMPDIR", c.tmpdir->c_str(), 1) : ::unsetenv("TMPDIR");
    std::FILE* f = OpenScratchFile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(DirectoryOf(f), c.where);
    // It holds what is written, and no name of it is left to clean up.
    ASSERT_GE(std::fputs("matches", f), 0);
    std::rewind(f);
    char back[8] = {};
    EXPECT_EQ(std::fread(back, 1, 7, f), 7u);
    EXPECT_STREQ(back, "matches");
    EXPECT_EQ(Names(here), "full ");
    EXPECT_EQ(Names(here + "/full"), "");
    std::fclose(f);
  }
  old ? ::setenv("TMPDIR", old->c_str(), 1) : ::unsetenv("TMPDIR");
}

// tmxlog's imports take only the directory asked for, and say which one
// failed in one line, rather than fill /tmp behind the user's back.
TEST(ScratchFileTest, ThereOnlyInTmpdirAndSaysWhichFailed) {
  test::TempDir dir;
  const std::string here = fs::canonical(dir.path()).string();
  const char* saved = ::getenv("TMPDIR");
  const std::optional<std::string> old =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("TMPDIR", here.c_str(), 1);
  std::string error;
  const int fd = OpenScratchDescriptorThere(&error);
  ASSERT_GE(fd, 0) << error;
  EXPECT_EQ(Names(here), "");
  char back[4] = {};
  ASSERT_EQ(::write(fd, "run", 3), 3);
  EXPECT_EQ(ReadScratchAt(fd, back, 3, 0), 3);
  EXPECT_STREQ(back, "run");
  EXPECT_EQ(ReadScratchAt(fd, back, 3, 3), 0);  // at the end
  ::close(fd);
  ::setenv("TMPDIR", (here + "/missing").c_str(), 1);
  EXPECT_EQ(OpenScratchDescriptorThere(&error), -1);
  EXPECT_NE(error.find(here + "/missing"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  // The reports' kind goes on to /tmp instead.
  const int fallback = OpenScratchDescriptor();
  EXPECT_GE(fallback, 0);
  if (fallback >= 0) ::close(fallback);
  old ? ::setenv("TMPDIR", old->c_str(), 1) : ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace tmx
