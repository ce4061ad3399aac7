#include "logdata/log_chunks.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace tmx {
namespace {

TEST(LogChunks, TheFirstLineStartInARange) {
  struct Case {
    std::string bytes;
    std::int64_t from, to;
    std::int64_t want;
  };
  const std::vector<Case> cases = {
      {"ab\r\ncd\r\n", 0, 8, 0},   // 0 always is one
      {"ab\r\ncd\r\n", 1, 8, 4},   // after the LF of a CR LF
      {"ab\r\ncd\r\n", 4, 8, 4},   // the range may start on one
      {"ab\r\ncd\r\n", 3, 4, -1},  // between CR and LF: not yet
      {"ab\rcd\r\n", 1, 7, 3},     // after a lone CR
      {"ab\ncd", 1, 5, 3},         // after a lone LF
      {"ab,cd\r\nef", 1, 9, 7},    // a comma ends an item, not a line
      {"abcdef", 1, 6, -1},        // none
      {"ab\r\ncd", 5, 6, -1},      // none past the last one
      {"abc\r", 1, 4, -1},         // a CR at the very end has nothing after it
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    test::WriteFile("T.LOG", c.bytes);
    const int fd = ::open("T.LOG", O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(FindLineStart(fd, c.from, c.to,
                            static_cast<std::int64_t>(c.bytes.size())),
              c.want)
        << "from " << c.from << " to " << c.to << " in " << c.bytes;
    ::close(fd);
  }
}

TEST(LogChunks, ALineEndFarIntoTheRangeIsFound) {
  test::TempDir dir;
  const std::string bytes = std::string(10000, 'x') + "\n" +
                            std::string(5000, 'y') + "\r" +
                            std::string(10, 'z');
  test::WriteFile("T.LOG", bytes);
  const int fd = ::open("T.LOG", O_RDONLY);
  ASSERT_GE(fd, 0);
  const auto n = static_cast<std::int64_t>(bytes.size());
  EXPECT_EQ(FindLineStart(fd, 1, n, n), 10001);
  EXPECT_EQ(FindLineStart(fd, 10002, n, n), 15002);
  EXPECT_EQ(FindLineStart(fd, 10002, 15002, n), -1);
  ::close(fd);
}

}  // namespace
}  // namespace tmx
