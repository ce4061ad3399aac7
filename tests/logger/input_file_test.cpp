// Another program's file as the importers read it: only a regular file is
// opened, never blocking on a FIFO nor reading a device without end, and
// lines of any length are read in bounded memory.
#include "logger/input_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace tmx::logger {
namespace {

using tmx::test::TempDir;
using tmx::test::WriteFile;

TEST(LoggerInputFileTest, OnlyARegularFileIsOpened) {
  TempDir dir;
  ASSERT_EQ(::mkfifo("fifo", 0600),
            0);  // no writer: an open that blocks would hang here
  WriteFile("file", "x\n");
  const struct {
    const char *path, *says;
  } refused[] = {{".", ". is a directory, not a file to import"},
                 {"fifo", "fifo is a FIFO, not a file to import"},
                 {"/dev/zero", "/dev/zero is a device, not a file to import"},
                 {"missing", "missing: No such file or directory"}};
  for (const auto& c : refused) {
    std::string error;
    EXPECT_LT(OpenInput(c.path, &error), 0) << c.path;
    EXPECT_EQ(error, c.says);
  }
  std::string error;
  const int fd = OpenInput("file", &error);
  ASSERT_GE(fd, 0) << error;
  char c = 0;
  EXPECT_EQ(::read(fd, &c, 1), 1);
  ::close(fd);
}

std::vector<InputLine> All(const LineSource& lines) {
  std::vector<InputLine> out;
  InputLine line;
  while (lines(line)) out.push_back(line);
  return out;
}

TEST(LoggerInputFileTest, LinesOfAnyLengthKeepTheirStart) {
  TempDir dir;
  // A line far longer than a read block, lines ending CR LF, an empty line
  // and a last line without its end.
  const std::string longLine(300 * 1024, 'x');
  const std::string bytes = "one\r\n" + longLine + "y\n\nlast";
  WriteFile("f", bytes);
  std::string error;
  const int fd = OpenInput("f", &error);
  ASSERT_GE(fd, 0) << error;
  std::string readError;
  for (const std::vector<InputLine>& got :
       {All(LinesOf(bytes, 1000)), All(LinesOfFile(fd, &readError, 1000))}) {
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].text, "one\r");
    EXPECT_FALSE(got[0].cut);
    EXPECT_EQ(got[1].text, std::string(1000, 'x'));
    EXPECT_TRUE(got[1].cut);
    EXPECT_EQ(got[1].number, 2);
    EXPECT_EQ(got[2].text, "");
    EXPECT_EQ(got[3].text, "last");
    EXPECT_EQ(got[3].number, 4);
  }
  EXPECT_EQ(readError, "");
  ::close(fd);
}

TEST(LoggerInputFileTest, RecordBlocksHoldWholeRecords) {
  TempDir dir;
  std::string bytes;
  for (int i = 0; i < 5000; ++i)
    bytes += std::string(64, static_cast<char>('a' + i % 26));
  bytes += "tail";
  WriteFile("f", bytes);
  std::string error;
  const int fd = OpenInput("f", &error);
  ASSERT_GE(fd, 0);
  std::string seen;
  int blocks = 0;
  ASSERT_TRUE(ForEachRecordBlock(
      fd, 64,
      [&](std::string_view b) {
        ++blocks;
        if (seen.size() + b.size() < bytes.size()) {
          EXPECT_EQ(b.size() % 64, 0u);
        }
        seen.append(b);
      },
      &error));
  ::close(fd);
  EXPECT_EQ(seen, bytes);
  EXPECT_GT(blocks, 1);
}

}  // namespace
}  // namespace tmx::logger
