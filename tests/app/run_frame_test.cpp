#include "app/run_frame.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>

#include <filesystem>
#include <string>
#include <vector>

#include "output/report_output.h"
#include "support/test_support.h"
#include "ui/screen_dump.h"

namespace tmx {
namespace {

using test::Dump;
using test::HeadlessApp;
using test::ReadFile;
using test::WriteFile;

// A run on the device without the destination menu, its context opened on
// the app's configuration as the menu's run opens it.
void RunOn(HeadlessApp& h, const std::string& device, const RunBody& body) {
  RunContext run;
  OpenRunContext(run, h.app.cfg, h.app.configName);
  RunOnDevice(h.app, run, device, body);
}

// A log's failure as a run shows it: its line, then the key wait.
bool OpenOrShow(HeadlessApp& h, LogReader& reader, const std::string& name) {
  const Status opened = OpenRunLog(reader, name);
  if (!opened.ok()) ShowRunFailure(h.app.screen, opened);
  return opened.ok();
}

TEST(RunFrame, TheDestinationMenuChoosesTheDeviceTheBodyRunsOn) {
  struct Case {
    const char* keys;
    bool ran;
    const char* device;
  };
  for (const Case& c : std::vector<Case>{
           {"<enter>", true, "CON"},
           {"1", true, "LPT1"},
           {"Q", true, "LPT1"},  // "Q" minus 32 is "1"
           {"2", true, "LPT2"},
           {"<right><right><enter>", true, "LPT2"},
           {"<esc>", false, ""},
           {"<home>", false, ""},
       }) {
    HeadlessApp h;
    h.keys.Push(c.keys);
    std::vector<std::string> seen;
    bool ran = RunToDestination(h.app, [&](RunFrame& frame) {
      seen.push_back(frame.device);
      EXPECT_EQ(h.app.output.device, frame.device);
    });
    EXPECT_EQ(ran, c.ran) << c.keys;
    EXPECT_EQ(seen, c.ran ? std::vector<std::string>{c.device}
                          : std::vector<std::string>{})
        << c.keys;
    // Nothing is opened when the menu is left.
    if (!c.ran) {
      EXPECT_TRUE(h.app.output.device.empty()) << c.keys;
    }
    EXPECT_TRUE(h.keys.keys.empty()) << c.keys;
  }
}

TEST(RunFrame, PrinterOutputIsCompleteWhenTheFrameReturns) {
  HeadlessApp h;
  h.app.output.stallMillis = 100;
  WriteFile("LPT1", "earlier\r\n");
  RunOn(h, "LPT1", [&](RunFrame&) {
    SendLine(h.app.screen, h.app.output, "ONE");
    SendLine(h.app.screen, h.app.output, "TWO");
  });
  EXPECT_EQ(ReadFile("LPT1"), "earlier\r\nONE\r\nTWO\r\n");
  EXPECT_EQ(h.app.output.device, "LPT1");  // stays open for the next run
}

TEST(RunFrame, RefusedOutputsAreShownAfterTheBodyWithAKeyWait) {
  HeadlessApp h;
  h.app.cfg[1] = "T.LOG";
  WriteFile("T.LOG", "log\r\n");
  std::filesystem::create_symlink("T.LOG", "LPT2");
  std::vector<std::string> during;
  h.keys.Push("x");
  RunOn(h, "LPT2", [&](RunFrame& frame) {
    SendLine(h.app.screen, h.app.output, "LOST");
    during = frame.run.guard.warnings;
    RefuseOutput(frame.run.guard, "T.LOG", "EXPORT");
  });
  EXPECT_EQ(ReadFile("T.LOG"), "log\r\n");
  ASSERT_EQ(during.size(), 1u);  // the printer was refused before the body
  const std::string shown = Dump(h.app.screen);
  EXPECT_NE(shown.find("LPT2"), std::string::npos) << shown;
  EXPECT_NE(shown.find("EXPORT"), std::string::npos) << shown;
  EXPECT_EQ(RowText(h.app.screen, 25, 1, 29), "◄ PRESS ANY KEY TO CONTINUE ►");
  EXPECT_TRUE(h.keys.keys.empty());  // the key wait took the key
}

TEST(RunFrame, NoWarningsNoWait) {
  HeadlessApp h;
  RunOn(h, "LPT1", [](RunFrame&) {});
  EXPECT_EQ(h.keys.reads, 0);
}

TEST(RunFrame, ALogShorterThanOneRecordIsEmpty) {
  struct Case {
    int bytes;  // -1: no file
    bool opened;
    const char* message;
  };
  for (const Case& c : std::vector<Case>{
           {-1, false,
            "FILE T.LOG CANNOT BE OPENED: NO SUCH FILE OR DIRECTORY"},
           {0, false, "FILE T.LOG IS EMPTY   "},
           {17, false, "FILE T.LOG IS EMPTY   "},
           {18, true, ""}}) {
    HeadlessApp h;
    if (c.bytes >= 0) WriteFile("T.LOG", std::string(c.bytes, 'x'));
    h.keys.Push("x");
    LogReader reader;
    EXPECT_EQ(OpenOrShow(h, reader, "T.LOG"), c.opened)
        << c.bytes;
    if (c.opened) {
      EXPECT_EQ(reader.LogLength(), c.bytes);
      EXPECT_EQ(h.keys.keys.size(), 1u);  // no key wait
      reader.CloseLog();
    } else {
      EXPECT_EQ(
          RowText(h.app.screen, 1, 1, static_cast<int>(std::strlen(c.message))),
          c.message)
          << c.bytes;
      EXPECT_EQ(RowText(h.app.screen, 4, 50, 78),
                "◄ PRESS ANY KEY TO CONTINUE ►");
      EXPECT_TRUE(h.keys.keys.empty());
    }
  }
}

// A log that is no regular file never blocks the run and gets its reason.
TEST(RunFrame, ALogThatIsAFifoADirectoryOrUnreadableSaysWhy) {
  struct Case {
    const char* kind;
    const char* message;
  };
  std::vector<Case> cases = {
      {"fifo", "FILE T.LOG IS NOT A REGULAR FILE"},
      {"directory", "FILE T.LOG CANNOT BE OPENED: IS A DIRECTORY"}};
  // Root reads a file of mode 000 all the same.
  if (::geteuid() != 0)
    cases.push_back(
        {"unreadable", "FILE T.LOG CANNOT BE OPENED: PERMISSION DENIED"});
  for (const Case& c : cases) {
    HeadlessApp h;
    const std::string kind = c.kind;
    if (kind == "fifo") {
      ASSERT_EQ(::mkfifo("T.LOG", 0600),
                0);  // no writer: a blocking open waits for ever
    } else if (kind == "directory") {
      std::filesystem::create_directory("T.LOG");
    } else {
      WriteFile("T.LOG", std::string(40, '9') + "\r\n");
      ::chmod("T.LOG", 0);
    }
    h.keys.Push("x");
    LogReader reader;
    EXPECT_FALSE(OpenOrShow(h, reader, "T.LOG")) << kind;
    EXPECT_EQ(
        RowText(h.app.screen, 1, 1, static_cast<int>(std::strlen(c.message))),
        c.message)
        << kind << Dump(h.app.screen);
    EXPECT_EQ(reader.OpenError() != 0, true) << kind;
  }
}

}  // namespace
}  // namespace tmx
