// The log reader reads through the fault seam: a read a signal interrupts
// is made again, and a file delivered in small pieces reads as a whole one,
// from the start and by ranges alike.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "logdata/log_reader.h"
#include "support/test_support.h"

namespace tmx {
namespace {

int calls = 0;

ssize_t Choppy(int fd, void* to, std::size_t n) {
  if (++calls % 2 == 1) {
    errno = EINTR;
    return -1;
  }
  return ::read(fd, to, std::min<std::size_t>(n, 7));
}

ssize_t ChoppyAt(int fd, void* to, std::size_t n, off_t at) {
  if (++calls % 2 == 1) {
    errno = EINTR;
    return -1;
  }
  return ::pread(fd, to, std::min<std::size_t>(n, 7), at);
}

std::vector<std::string> Records(LogReader& reader) {
  std::vector<std::string> out;
  while (!reader.LogAtEnd()) out.emplace_back(reader.ReadLogRecord().text);
  return out;
}

TEST(LogReaderSeam, InterruptedAndShortReadsGiveTheSameRecords) {
  test::TempDir dir;
  std::string log;
  for (int i = 0; i < 200; ++i)
    log += "9103150812000145  program number " + std::to_string(i) + "\r\n";
  test::WriteFile("T.LOG", log);
  LogReader plain;
  plain.OpenLog("T.LOG");
  const std::vector<std::string> want = Records(plain);
  ASSERT_EQ(want.size(), 200u);

  LogReaderOptions choppy;
  choppy.bufferBytes = 256;
  choppy.ops.read = Choppy;
  choppy.ops.pread = ChoppyAt;
  calls = 0;
  LogReader whole;
  whole.OpenLog("T.LOG", choppy);
  EXPECT_EQ(Records(whole), want);
  EXPECT_GE(calls, 2 * static_cast<int>(log.size() / 7));  // all through it

  const int fd = ::open("T.LOG", O_RDONLY);
  ASSERT_GE(fd, 0);
  calls = 0;
  LogReader range;
  const auto size = static_cast<std::int64_t>(log.size());
  range.OpenLogRange(fd, 0, size, size, choppy);
  EXPECT_EQ(Records(range), want);
  EXPECT_GT(calls, 0);
  ::close(fd);
}

}  // namespace
}  // namespace tmx
