// A log that grows while it is read, as when the logger appends during a
// scan: the reader ends at the length the log had when it was opened, or at
// the end of a whole appended record, and never hands out the part of a
// record that was still being written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "logdata/log_reader.h"
#include "support/test_support.h"

namespace tmx {
namespace {

const std::string kOld =
    "9103150800\r\n"
    "9103150812000145  WP REPORT.DOC\r\n"
    "9103151000000030  COPY A B\r\n";
const std::vector<std::string> kOldRecords = {"9103150800",
                                              "9103150812000145  WP REPORT.DOC",
                                              "9103151000000030  COPY A B"};
const std::string kWholeRecord = "9103151100000100  NEW\r\n";

void Append(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

TEST(LogReaderFaults, BytesAppendedDuringTheScanNeverMakeAPartRecord) {
  struct Case {
    std::string appended;   // a logger caught in the middle of its write
    std::size_t readFirst;  // records read before the append
  };
  const Case cases[] = {
      {"91031511", 0},        // the first bytes of a record
      {"91031511000001", 1},  // enough to pass for a run record
      {kWholeRecord + "9103151200",
       2},  // a whole record, then a switch-on's part
      {kWholeRecord + "9103151200",
       3},  // appended once everything old was read
  };
  for (const Case& c : cases) {
    for (std::size_t buffer : {std::size_t{16}, std::size_t{1} << 20}) {
      test::TempDir dir;
      test::WriteFile("T.LOG", kOld);
      LogReaderOptions options;
      options.bufferBytes = buffer;
      LogReader reader;
      reader.OpenLog("T.LOG", options);
      ASSERT_EQ(reader.LogLength(), static_cast<std::int64_t>(kOld.size()));
      std::vector<std::string> got;
      std::int64_t counted = 0;
      bool appended = false;
      for (std::size_t n = 0; n < 20; ++n) {
        if (n == c.readFirst) {
          Append("T.LOG", c.appended);
          appended = true;
        }
        if (reader.LogAtEnd()) break;
        LogRecord r = reader.ReadLogRecord();
        got.emplace_back(r.text);
        counted += r.rawLength + 2;
      }
      ASSERT_TRUE(appended && reader.LogAtEnd()) << "the scan did not end";
      std::vector<std::string> withNew = kOldRecords;
      withNew.push_back("9103151100000100  NEW");
      EXPECT_TRUE(got == kOldRecords ||
                  (c.appended.rfind(kWholeRecord, 0) == 0 && got == withNew))
          << "appended '" << c.appended << "' after " << c.readFirst
          << " records, buffer " << buffer << ": the last record read is '"
          << got.back() << "'";
      if (got == kOldRecords) {
        EXPECT_EQ(counted, static_cast<std::int64_t>(kOld.size()));
      }
    }
  }
}

}  // namespace
}  // namespace tmx
