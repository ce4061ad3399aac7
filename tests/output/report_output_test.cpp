/*
 * Exercises report output from opening a device to reading back the bytes that reached it.
 * OpenReportOutput chooses the screen for CON and a file path otherwise, SendLine and SendFormFeed
 * hand over text, and a flush, a close or the end of the object pushes it out. LPT1 and LPT2 are
 * relative paths here, so a test can put a plain file, a FIFO or a symlink under those names in
 * its working directory. Delivery problems show up in the output's failed and error fields or in
 * the guard's warnings, while sending simply carries on.
 */
#include "output/report_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/test_support.h"
#include "ui/screen_dump.h"

namespace tmx {
namespace {

using test::HeadlessApp;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Reads until read() returns 0 or less. The FIFO tests pass a non-blocking descriptor, so an empty
// pipe whose writer is still open ends the loop with an error instead of hanging it.
std::string Drain(int fd) {
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) got.append(buf, n);
  return got;
}

TEST(Printer, LinesEndInCrLfAndAreAddedToWhatWasPrintedBefore) {
  for (const char* device : {"LPT1", "LPT2"}) {
    HeadlessApp h;
    WriteFile(device, "EARLIER\r\n");
    ReportOutput out;
    OpenReportOutput(out, device);
    EXPECT_FALSE(IsScreen(out));
    SendLine(h.app.screen, out, "          FIRST");
    SendLine(h.app.screen, out, "");
    // A form feed goes out as a line of its own: "\f" followed by CR LF.
    SendFormFeed(h.app.screen, out);
    FlushReportOutput(out);
    EXPECT_EQ(ReadFile(device), "EARLIER\r\n          FIRST\r\n\r\n\f\r\n");
    // The next run closes the channel and opens it again: still appended.
    OpenReportOutput(out, device);
    SendLine(h.app.screen, out, "SECOND");
    CloseReportOutput(out);
    EXPECT_EQ(ReadFile(device),
              "EARLIER\r\n          FIRST\r\n\r\n\f\r\nSECOND\r\n");
    // Printer output must not be echoed, so row 1 is still blank.
    EXPECT_EQ(RowText(h.app.screen, 1), std::string(80, ' '));
  }
}

TEST(Printer, CreatedWhenMissingAndWrittenInFullAtTheEnd) {
  HeadlessApp h;
  {
    // Neither flushed nor closed: the inner scope destroys the object before the file is read, so
    // its destructor has to deliver the tail.
    ReportOutput out;
    OpenReportOutput(out, "LPT2");
    // 88890 digits plus 20000 two-byte line ends make 128890 bytes.
    for (int k = 0; k < 20000; ++k)
      SendLine(h.app.screen, out, std::to_string(k));
  }  // the program ends: whatever is left goes out
  std::string printed = ReadFile("LPT2");
  EXPECT_EQ(printed.substr(0, 9), "0\r\n1\r\n2\r\n");
  EXPECT_EQ(printed.substr(printed.size() - 7), "19999\r\n");
  std::size_t lines = 0;
  for (char c : printed) lines += c == '\n';
  EXPECT_EQ(lines, 20000u);
}

TEST(Printer, TheScreenGetsConsoleTextAndNoFormFeed) {
  HeadlessApp h;
  Screen& s = h.app.screen;
  // The highlighted X's show which cells a line touches: "AB" sent at column 3 gives "XXABXXXX"
  // and leaves the attributes alone.
  ScreenWriter(s, "XXXXXXXX", 2, 1, ColourHighlight);
  MoveCursor(s, 2, 3);
  ReportOutput out;
  OpenReportOutput(out, "CON");
  EXPECT_TRUE(IsScreen(out));
  SendLine(s, out, "AB");
  SendFormFeed(s, out);
  SendLine(s, out, "CD");
  FlushReportOutput(out);
  EXPECT_EQ(RowText(s, 2, 1, 8), "XXABXXXX");
  EXPECT_EQ(RowAttrs(s, 2, 1, 8), "HHHHHHHH");
  EXPECT_EQ(RowText(s, 3, 1, 4), "CD  ");
  // "AB" ends row 2 and "CD" ends row 3. A form feed that took a line would leave the cursor on
  // row 5.
  EXPECT_EQ(s.cursorRow, 4);
  EXPECT_FALSE(std::filesystem::exists("CON"));
}

TEST(Printer, AFifoWithAReaderGetsEveryByte) {
  TempDir dir;
  ASSERT_EQ(::mkfifo("LPT1", 0600), 0);
  // Opening the read end without O_NONBLOCK would wait for a writer, which this same thread opens
  // only later.
  int reader = ::open("LPT1", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  Screen s;
  ReportOutput out;
  OpenReportOutput(out, "LPT1");
  SendLine(s, out, "ONE");
  SendFormFeed(s, out);
  FlushReportOutput(out);
  EXPECT_EQ(Drain(reader), "ONE\r\n\f\r\n");
  CloseReportOutput(out);
  ::close(reader);
}

TEST(Printer, AFifoWithoutAReaderNeverHangsTheProgram) {
  TempDir dir;
  ASSERT_EQ(::mkfifo("LPT1", 0600), 0);
  Screen s;
  ReportOutput out;
  OpenReportOutput(out, "LPT1");  // no reader: nothing waits
  SendLine(s, out, "LOST");
  FlushReportOutput(out);
  // A spooler that starts later gets everything not yet flushed.
  SendLine(s, out, "EARLY");
  int reader = ::open("LPT1", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  SendLine(s, out, "LATE");
  FlushReportOutput(out);
  EXPECT_EQ(Drain(reader), "EARLY\r\nLATE\r\n");
  EXPECT_EQ(out.error, ENXIO);  // what found no reader is known to be lost
  CloseReportOutput(out);
  // Closing clears the error, so a caller that wants it must look before closing.
  EXPECT_EQ(out.error, 0);
  ::close(reader);
}

TEST(Printer, AReaderThatStopsReadingCostsTheOutputNotTheProgram) {
  TempDir dir;
  ASSERT_EQ(::mkfifo("LPT1", 0600), 0);
  int reader = ::open("LPT1", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  Screen s;
  ReportOutput out;
  out.stallMillis = 20;
  OpenReportOutput(out, "LPT1");
  // 4000 lines of 102 bytes are 408000 bytes, far more than the 64 KiB a Linux pipe holds by
  // default, and nobody reads them.
  for (int k = 0; k < 4000; ++k) SendLine(s, out, std::string(100, 'x'));
  FlushReportOutput(out);
  EXPECT_TRUE(out.failed);
  CloseReportOutput(out);
  ::close(reader);
}

TEST(Printer, AReaderThatGoesAwayEndsNothingButTheOutput) {
  TempDir dir;
  ASSERT_EQ(::mkfifo("LPT1", 0600), 0);
  int reader = ::open("LPT1", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  Screen s;
  ReportOutput out;
  // Opened while the reader still exists, so the loss comes between opening and writing, unlike a
  // FIFO that never had a reader.
  OpenReportOutput(out, "LPT1");
  ::close(reader);
  SendLine(s, out, "GONE");
  FlushReportOutput(out);  // a broken pipe, not a signal
  EXPECT_TRUE(out.failed);
}

TEST(Printer, AFailedWriteIsNotReported) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  // Every write to /dev/full fails with ENOSPC, although opening it succeeds.
  std::filesystem::create_symlink("/dev/full", "LPT1");
  Screen s;
  ReportOutput out;
  OpenReportOutput(out, "LPT1");
  SendLine(s, out, "LOST");
  FlushReportOutput(out);
  EXPECT_TRUE(out.failed);
  SendLine(s, out, "ALSO LOST");
  FlushReportOutput(out);
  // Text that cannot be delivered is dropped; kept, it would pile up with each further line.
  EXPECT_TRUE(out.pending.empty());
}

TEST(Printer, APrinterFileThatIsTheLogIsNotOpened) {
  HeadlessApp h;
  WriteFile("LOG.DAT", "9103150800\r\n");
  // The names differ, so only a check that follows the link can tell that printing would append to
  // the log.
  std::filesystem::create_symlink("LOG.DAT", "LPT1");
  OutputGuard guard{{"LOG.DAT", "TMXREPT.CFG"}, {}, {}};
  ReportOutput out;
  OpenReportOutput(out, "LPT1", guard);
  SendLine(h.app.screen, out, "PRINTED");
  CloseReportOutput(out);
  EXPECT_EQ(ReadFile("LOG.DAT"), "9103150800\r\n");
  EXPECT_EQ(
      guard.warnings,
      std::vector<std::string>{
          "PRINTER OUTPUT NOT WRITTEN: LPT1 IS THE SAME FILE AS LOG.DAT"});
  // LPT2 is another file: printed as usual.
  OpenReportOutput(out, "LPT2", guard);
  SendLine(h.app.screen, out, "PRINTED");
  CloseReportOutput(out);
  EXPECT_EQ(ReadFile("LPT2"), "PRINTED\r\n");
  EXPECT_EQ(guard.warnings.size(), 1u);
}

TEST(Printer, BothPrintersWriteToTheFileNamedInstead) {
  HeadlessApp h;
  WriteFile("LOG.DAT", "9103150800\r\n");
  ReportOutput out;
  out.printerFile = "REPORT.TXT";
  for (const char* device : {"LPT1", "LPT2"}) {
    OpenReportOutput(out, device);
    // The device name doubles as the text, so the file shows that the second open appended rather
    // than started afresh.
    SendLine(h.app.screen, out, device);
    FlushReportOutput(out);
    EXPECT_EQ(out.error, 0);
  }
  CloseReportOutput(out);
  EXPECT_EQ(ReadFile("REPORT.TXT"), "LPT1\r\nLPT2\r\n");
  EXPECT_FALSE(std::filesystem::exists("LPT1"));
  EXPECT_FALSE(std::filesystem::exists("LPT2"));
  // The guard looks at the file written, not the device's name.
  OutputGuard guard{{"LOG.DAT"}, {}, {}};
  out.printerFile = "./LOG.DAT";
  OpenReportOutput(out, "LPT1", guard);
  SendLine(h.app.screen, out, "PRINTED");
  CloseReportOutput(out);
  EXPECT_EQ(ReadFile("LOG.DAT"), "9103150800\r\n");
  EXPECT_EQ(
      guard.warnings,
      std::vector<std::string>{
          "PRINTER OUTPUT NOT WRITTEN: ./LOG.DAT IS THE SAME FILE AS LOG.DAT"});
}

TEST(SameFile, ComparesTheFilesNotTheNames) {
  TempDir dir;
  WriteFile("A", "same");
  // Same content as A but a separate file, so comparing contents would give the wrong answer.
  WriteFile("B", "same");
  std::filesystem::create_directory("D");
  std::filesystem::create_hard_link("A", "D/HARD");
  // A link's relative target is resolved from the link's own directory, so "../A" in D leads to A.
  std::filesystem::create_symlink("../A", "D/SOFT");
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // MISSING paired with itself is false: equal names are not enough, the file has to exist.
  for (const Case& c :
       {Case{"A", "A", true}, Case{"A", "./A", true}, Case{"A", "D/../A", true},
        Case{"A", "D/HARD", true}, Case{"D/SOFT", "A", true},
        Case{"A", "B", false}, Case{"A", "MISSING", false},
        Case{"MISSING", "MISSING", false}, Case{"", "", false}}) {
    EXPECT_EQ(SameFile(c.a, c.b), c.same) << c.a << " " << c.b;
  }
}

}  // namespace
}  // namespace tmx
