#include "report/usage_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "logdata/date_time.h"
#include "support/switch_on_feed.h"
#include "support/test_support.h"
#include "ui/screen_dump.h"

namespace tmx {
namespace {

using test::HeadlessApp;
using test::FeedSwitchOns;
using test::kUsageListHeading;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(UsageFile, NoSwitchOnWritesNoFileAndListsNothing) {
  HeadlessApp h;
  WriteFile(kUsageFileName, "AN OLDER RUN\r\n");
  SwitchOnState s;
  FeedSwitchOns(s, {"9103150812000145 WP", "9103151000001500 LOTUS"});
  OutputGuard guard;
  FinishUsageFile(s, guard);
  EXPECT_EQ(ReadFile(kUsageFileName), "AN OLDER RUN\r\n");
  ReportOutput out;
  OpenReportOutput(out, "LPT1");
  PrintUsageList(h.app.screen, out, s, std::string(10, ' '));
  CloseReportOutput(out);
  EXPECT_EQ(ReadFile("LPT1"), "\f\r\n");
}

// A day of switch-ons every minute from 00:00: count records make a file of
// count lines, the heading included.
std::vector<std::string> SwitchOns(int count) {
  std::vector<std::string> records;
  for (int k = 0; k < count; ++k) {
    std::string hh = "0" + std::to_string(k / 60);
    std::string mm = "0" + std::to_string(k % 60);
    records.push_back("910315" + hh.substr(hh.size() - 2) +
                      mm.substr(mm.size() - 2));
  }
  return records;
}

// What stands under the name when the list is made may not be what the run
// wrote: a FIFO put there (no writer: a blocking open waits for ever) or a
// link is not read.
TEST(UsageList, AFifoOrALinkPutInPlaceOfTheFileIsNotRead) {
  for (bool fifo : {true, false}) {
    HeadlessApp h;
    SwitchOnState s;
    FeedSwitchOns(s, SwitchOns(3));
    OutputGuard guard;
    FinishUsageFile(s, guard);
    std::filesystem::remove(kUsageFileName);
    WriteFile("SECRET", "NOT FOR THE PRINTER\r\n");
    if (fifo) {
      ASSERT_EQ(::mkfifo(kUsageFileName, 0600), 0);
    } else {
      std::filesystem::create_symlink("SECRET", kUsageFileName);
    }
    ReportOutput out;
    OpenReportOutput(out, "LPT1");
    PrintUsageList(h.app.screen, out, s, "");
    CloseReportOutput(out);
    EXPECT_EQ(ReadFile("LPT1"), "\f\r\n") << fifo;
  }
}

TEST(UsageList, APrinterGetsTheMarginAndAFormFeed) {
  HeadlessApp h;
  WriteFile("LPT1", "BEFORE\r\n");
  SwitchOnState s;
  FeedSwitchOns(s, SwitchOns(3));
  OutputGuard guard;
  FinishUsageFile(s, guard);
  ReportOutput out;
  OpenReportOutput(out, "LPT1");
  PrintUsageList(h.app.screen, out, s, std::string(10, ' '));
  CloseReportOutput(out);
  const std::string m(10, ' ');
  EXPECT_EQ(
      ReadFile("LPT1"),
      "BEFORE\r\n" + m + kUsageListHeading + "\r\n" + m +
          "  03/15/91 @ 00:00   03/15/91 @ 00:00   0000:00   0000:00   0000:00\r\n" +
          m +
          "  03/15/91 @ 00:01   03/15/91 @ 00:01   0000:00   0000:00   0000:00\r\n" +
          "\f\r\n");
  EXPECT_TRUE(h.keys.keys.empty());
}

TEST(UsageList, TheScreenPausesAfterEvery21LinesAndAtTheEnd) {
  struct Case {
    int lines;
    int pauses;
  };
  for (const Case& c : {Case{1, 1}, Case{20, 1}, Case{21, 2}, Case{22, 2},
                        Case{41, 2}, Case{42, 3}, Case{45, 3}}) {
    HeadlessApp h;
    SwitchOnState s;
    FeedSwitchOns(s, SwitchOns(c.lines));
    OutputGuard guard;
    FinishUsageFile(s, guard);
    ReportOutput out;
    OpenReportOutput(out, "CON");
    for (int k = 0; k < c.pauses - 1; ++k) h.keys.Push("x");
    EXPECT_THROW(PrintUsageList(h.app.screen, out, s, ""), ScriptEnded)
        << c.lines << " lines";
    for (int k = 0; k < c.pauses; ++k) h.keys.Push("x");
    PrintUsageList(h.app.screen, out, s, "");
    EXPECT_TRUE(h.keys.keys.empty()) << c.lines << " lines";
  }
}

// Esc at a pause inside the list ends it: no further line, and no prompt at
// the end to wait on.
TEST(UsageList, EscAtAPauseEndsTheList) {
  for (int escAt : {1, 2}) {
    HeadlessApp h;
    SwitchOnState s;
    FeedSwitchOns(s, SwitchOns(45));
    OutputGuard guard;
    FinishUsageFile(s, guard);
    ReportOutput out;
    OpenReportOutput(out, "CON");
    for (int k = 1; k < escAt; ++k) h.keys.Push("x");
    h.keys.Push("<esc>");
    PrintUsageList(h.app.screen, out, s, "");
    EXPECT_TRUE(h.keys.keys.empty());
    const std::string lastSent = escAt == 1 ? "00:19" : "00:40";
    bool shown = false;
    for (int row = 1; row <= 25; ++row) {
      const std::string text = RowText(h.app.screen, row);
      EXPECT_EQ(text.find(escAt == 1 ? "00:20" : "00:41"), std::string::npos)
          << escAt << test::Dump(h.app.screen);
      shown = shown || text.find(lastSent) != std::string::npos;
    }
    EXPECT_TRUE(shown) << escAt << test::Dump(h.app.screen);
  }
}

TEST(UsageList, TheFirstPauseShowsTheFirst21Lines) {
  HeadlessApp h;
  SwitchOnState s;
  FeedSwitchOns(s, SwitchOns(45));
  OutputGuard guard;
  FinishUsageFile(s, guard);
  ReportOutput out;
  OpenReportOutput(out, "CON");
  Screen& screen = h.app.screen;
  ScreenWriter(screen, "OLD", 23, 1, ColourNormal);
  EXPECT_THROW(PrintUsageList(screen, out, s, ""), ScriptEnded);
  EXPECT_EQ(RowText(screen, 1),
            kUsageListHeading + std::string(80 - kUsageListHeading.size(), ' '));
  EXPECT_EQ(RowText(screen, 2, 1, 20), "  03/15/91 @ 00:00  ");
  EXPECT_EQ(RowText(screen, 21, 1, 20), "  03/15/91 @ 00:19  ");
  EXPECT_EQ(RowText(screen, 22), std::string(80, ' '));
  EXPECT_EQ(RowText(screen, 23), std::string(80, ' '));
  EXPECT_EQ(RowText(screen, 25, 50, 80), "◄ PRESS ANY KEY TO CONTINUE ►  ");
  EXPECT_EQ(RowAttrs(screen, 25, 50, 78), std::string(29, 'B'));
}

// After the key the prompt is gone: the lines of the next page stand in the
// normal colour of console text, with no part of the prompt among them.
TEST(UsageList, TheNextPageHoldsOnlyItsLines) {
  HeadlessApp h;
  SwitchOnState s;
  FeedSwitchOns(s, SwitchOns(45));
  OutputGuard guard;
  FinishUsageFile(s, guard);
  ReportOutput out;
  OpenReportOutput(out, "CON");
  Screen& screen = h.app.screen;
  h.keys.Push("x");
  EXPECT_THROW(PrintUsageList(screen, out, s, ""), ScriptEnded);
  // 42 lines sent, 21 after the first page: the screen scrolled by 18.
  const std::string line =
      "  03/15/91 @ 00:23   03/15/91 @ 00:23   0000:00   0000:00   0000:00";
  for (int row = 1; row <= 24; ++row) {
    EXPECT_EQ(RowText(screen, row).find("CONTINUE"), std::string::npos)
        << row << test::Dump(screen);
    EXPECT_EQ(RowAttrs(screen, row), std::string(80, 'N'))
        << row << test::Dump(screen);
  }
  // The line that went out where the prompt stood, and its row, whole.
  EXPECT_EQ(RowText(screen, 25 - 18), line + std::string(80 - line.size(), ' '))
      << test::Dump(screen);
  EXPECT_EQ(RowText(screen, 25, 50, 78), "◄ PRESS ANY KEY TO CONTINUE ►");
}

}  // namespace
}  // namespace tmx
