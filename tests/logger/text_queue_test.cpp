// The texts handed between the passes of an import: every text back in its
// order, whether they stay in memory or go to a scratch file, and a scratch
// directory that cannot take the file said in one line.
#include "logger/text_queue.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tmx::logger {
namespace {

using tmx::test::TempDir;

// Texts of many lengths: empty ones, NUL bytes, and now and then one longer
// than the block the file is read back in.
std::vector<std::string> Texts(std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t length = i % 97 == 0 ? 300000 : i * 7 % 60;
    std::string t(length, static_cast<char>('a' + i % 26));
    if (length > 3) t[length / 2] = '\0';
    out.push_back(t + std::to_string(i));
    if (i % 5 == 0) out.push_back("");
  }
  return out;
}

TEST(LoggerTextQueueTest, TextsComeBackInTheirOrderInMemoryOrFromTheFile) {
  TempDir dir;
  ::setenv("TMPDIR", dir.path().string().c_str(), 1);
  const std::vector<std::string> texts = Texts(1000);
  // Held in memory; written out at every text; in blocks of some texts.
  for (const std::size_t budget : {std::size_t{64} << 20, std::size_t{1},
                                   std::size_t{5000}}) {
    SCOPED_TRACE(budget);
    TextQueue q(budget);
    for (const std::string& t : texts) q.Put(t);
    ASSERT_TRUE(q.Finish(nullptr));
    EXPECT_EQ(q.fd >= 0, budget < (64u << 20));
    std::string_view got;
    for (const std::string& t : texts) {
      ASSERT_TRUE(q.Next(got));
      ASSERT_EQ(got, t);
    }
    EXPECT_FALSE(q.Next(got));
    EXPECT_FALSE(q.Failed());
  }
  TextQueue empty;
  ASSERT_TRUE(empty.Finish(nullptr));
  std::string_view got;
  EXPECT_FALSE(empty.Next(got));
  ::unsetenv("TMPDIR");
}

TEST(LoggerTextQueueTest, AScratchDirectoryThatTakesNoFileIsSaidInOneLine) {
  TempDir dir;
  const std::string missing = dir.path().string() + "/missing";
  ::setenv("TMPDIR", missing.c_str(), 1);
  // Within the budget no file is needed.
  TextQueue small(1000);
  small.Put("ls");
  ASSERT_TRUE(small.Finish(nullptr));
  std::string_view got;
  ASSERT_TRUE(small.Next(got));
  EXPECT_EQ(got, "ls");
  // Beyond it, the failure names the directory, and nothing is read back.
  TextQueue big(10);
  for (int i = 0; i < 20; ++i) big.Put("make -j6");
  std::string error;
  EXPECT_FALSE(big.Finish(&error));
  EXPECT_NE(error.find(missing), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  EXPECT_FALSE(big.Next(got));
  EXPECT_TRUE(big.Failed());
  ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace tmx::logger
