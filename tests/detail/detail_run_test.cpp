#include "detail/detail_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "detail/detail_report.h"
#include "support/test_support.h"
#include "ui/screen_backend.h"
#include "ui/screen_dump.h"

namespace tmx {
namespace {

using test::Dump;
using test::HeadlessApp;
using test::ReadFile;
using test::WriteFile;

const char* kLog =
    "9103150800\r\n"
    "9103150812000145  WP REPORT.DOC\r\n"
    "9103151000001500  REPORT PRINT\r\n"
    "9102281000000100  WP OLD.DOC\r\n"
    "9103160810003000  wp letter.doc\r\n"
    "9103170900000230  COPY A,B\r\n"
    "9103180900000100  A LONG COMMAND LINE THAT ENDS IN ZQ\r\n"
    "9104010900000100  WP NEW.DOC\r\n";

void Configure(App& app, const std::vector<std::string>& searches) {
  app.cfg[1] = "T.LOG";
  app.cfg[2] = "03-01-91";
  app.cfg[3] = "03-31-91";
  for (size_t k = 0; k < searches.size(); ++k) {
    app.cfg[SearchSlot(static_cast<int>(k) + 1)] = searches[k];
  }
}

// Runs the listings to LPT1 (no key is waited for on a printer) and returns
// what the printer got.
std::string Printed(HeadlessApp& h) {
  h.keys.Push("1");
  DetailRun(h.app);
  return ReadFile("LPT1");
}

std::string Heading(const std::string& search) {
  return "Looking for: " + search +
         "\r\n"
         "   LOG FILE: T.LOG\r\n"
         " START DATE: 03-01-91\r\n"
         "   END DATE: 03-31-91\r\n"
         "\r\n"
         "  DATE    TIME   ELAPSED   COMMAND LINE\r\n"
         "--------  -----  --------  ------------------------\r\n";
}

std::string Totals(int days, const std::string& elapsed) {
  return "\r\nTOTAL NUMBER OF DAYS: " + std::to_string(days) +
         "   TOTAL ELAPSED TIME: " + elapsed + "\r\n\r\n";
}

TEST(DetailRun, EachSearchStringGetsItsOwnListingWithFreshTotals) {
  HeadlessApp h;
  WriteFile("T.LOG", kLog);
  Configure(h.app, {"WP", "", "  REPORT "});
  EXPECT_EQ(Printed(h), Heading("WP") +
                            "03-15-91  08:12  00:01:45  WP REPORT.DOC\r\n"
                            "03-16-91  08:10  00:30:00  WP LETTER.DOC\r\n" +
                            Totals(2, "0000:31") + Heading("REPORT") +
                            "03-15-91  08:12  00:01:45  WP REPORT.DOC\r\n"
                            "          10:00  00:15:00  REPORT PRINT\r\n" +
                            Totals(1, "0000:16"));
  // With a printer the screen only says what is going on.
  EXPECT_EQ(RowText(h.app.screen, 1),
            "PRINTING DETAIL..." + std::string(62, ' '));
  EXPECT_EQ(RowText(h.app.screen, 2), std::string(80, ' '));
}

struct SearchCase {
  const char* search;
  const char* lines;  // the record lines of the listing
  int days;
  const char* elapsed;
};

TEST(DetailRun, WhatASearchStringFinds) {
  const SearchCase cases[] = {
      // Date digits match too; a switch-on record shows only its time.
      {"0316", "03-16-91  08:10  00:30:00  WP LETTER.DOC\r\n", 1, "0000:30"},
      {"0800", "03-15-91  08:00  ::  \r\n", 1, "0000:00"},
      // The log reader cuts the line at the comma; "B" alone is too short.
      {"COPY", "03-17-91  09:00  00:02:30  COPY A\r\n", 1, "0000:02"},
      {"B", "", 0, "0000:00"},
      // Inner blanks are part of the string; stored lower case never matches.
      {"WP L", "03-16-91  08:10  00:30:00  WP LETTER.DOC\r\n", 1, "0000:30"},
      {"letter", "", 0, "0000:00"},
      // Anywhere in the record, up to its very end.
      {"ZQ",
       "03-18-91  09:00  00:01:00  A LONG COMMAND LINE THAT ENDS IN ZQ\r\n", 1,
       "0000:01"},
      {"9103180900000100  A LONG COMMAND LINE THAT ENDS IN ZQ",
       "03-18-91  09:00  00:01:00  A LONG COMMAND LINE THAT ENDS IN ZQ\r\n", 1,
       "0000:01"},
      {"IN ZQ!", "", 0, "0000:00"},
      {"9103180900000100  A LONG COMMAND LINE THAT ENDS IN ZQ!", "", 0,
       "0000:00"},
      // Records outside the date range are never listed.
      {"OLD.DOC", "", 0, "0000:00"},
  };
  for (const SearchCase& c : cases) {
    HeadlessApp h;
    WriteFile("T.LOG", kLog);
    Configure(h.app, {c.search});
    EXPECT_EQ(Printed(h),
              Heading(c.search) + c.lines + Totals(c.days, c.elapsed))
        << "search " << c.search;
  }
}

TEST(DetailRun, TheDateStandsOnlyOnTheFirstLineOfEachRunOfDays) {
  HeadlessApp h;
  WriteFile("T.LOG",
            "9103010800000010  X A\r\n"
            "9103010900000020  X B\r\n"
            "9103020800000030  X C\r\n"
            "9103010800010000  X D\r\n"
            "9103010900000059  X E\r\n");
  Configure(h.app, {"X"});
  EXPECT_EQ(Printed(h), Heading("X") +
                            "03-01-91  08:00  00:00:10  X A\r\n"
                            "          09:00  00:00:20  X B\r\n"
                            "03-02-91  08:00  00:00:30  X C\r\n"
                            "03-01-91  08:00  01:00:00  X D\r\n"
                            "          09:00  00:00:59  X E\r\n" +
                            Totals(3, "0001:01"));
}

TEST(DetailRun, AllSearchStringsEmptyPrintsNothing) {
  HeadlessApp h;
  WriteFile("T.LOG", kLog);
  Configure(h.app, {"", "   "});
  EXPECT_EQ(Printed(h), "");
  EXPECT_EQ(RowText(h.app.screen, 1, 1, 19), "PRINTING DETAIL... ");
  EXPECT_TRUE(h.keys.keys.empty());
}

// With a printer nothing waits for a key, so the run sends its one screen
// line to the display itself before the listings start.
TEST(DetailRun, APrinterRunSendsPrintingDetailToTheDisplay) {
  HeadlessApp h;
  WriteFile("T.LOG", kLog);
  Configure(h.app, {"WP"});
  h.keys.Push("1");
  DetailRun(h.app);
  ASSERT_EQ(h.keys.presented.size(), 1u);
  Screen shown;
  shown.cells = h.keys.presented[0];
  EXPECT_EQ(RowText(shown, 1, 1, 19), "PRINTING DETAIL... ") << Dump(shown);
  EXPECT_EQ(RowText(shown, 2, 1, 80),
            std::string(80, ' '));  // nothing listed yet
  EXPECT_NE(ReadFile("LPT1"), "");
}

TEST(DetailRun, AnEmptyOrMissingLogShowsTheMessageAndPrintsNoHeading) {
  struct Case {
    const char* content;  // nullptr: no log
    const char* message;
  };
  for (const Case& c :
       {Case{"17 bytes: too few", "FILE T.LOG IS EMPTY "},
        Case{nullptr,
             "FILE T.LOG CANNOT BE OPENED: NO SUCH FILE OR DIRECTORY "}}) {
    const char* content = c.content;
    HeadlessApp h;
    if (content) WriteFile("T.LOG", content);
    Configure(h.app, {"WP"});
    h.keys.Push("1x");
    DetailRun(h.app);
    EXPECT_EQ(
        RowText(h.app.screen, 1, 1, static_cast<int>(std::strlen(c.message))),
        c.message)
        << Dump(h.app.screen);
    EXPECT_EQ(RowText(h.app.screen, 4, 50, 78),
              "◄ PRESS ANY KEY TO CONTINUE ►");
    EXPECT_TRUE(h.keys.keys.empty()) << "the prompt took its key";
    EXPECT_EQ(ReadFile("LPT1"), "");
  }
}

TEST(DetailRun, LeavingTheDestinationMenuOpensNothing) {
  for (const char* key : {"<esc>", "<pgdn>", "<home>"}) {
    HeadlessApp h;
    WriteFile("T.LOG", kLog);
    Configure(h.app, {"WP"});
    h.keys.Push(key);
    DetailRun(h.app);
    EXPECT_TRUE(h.app.output.device.empty()) << key;
    EXPECT_EQ(RowText(h.app.screen, 2, 1, 22), "SCREEN  1-LPT1  2-LPT2") << key;
  }
}

// Answers every wait for a key with the next of `waits` and keeps a picture
// of the screen at that moment; a poll finds nothing, except Esc at poll
// number escAtPoll.
struct WaitRecorder : ScreenBackend {
  std::deque<int> waits;
  std::vector<std::string> screens;
  long polls = 0;
  long escAtPoll = -1;
  int ReadKey(const Screen& screen, bool wait) override {
    if (!wait) return ++polls == escAtPoll ? KeyEsc : 0;
    if (waits.empty()) throw ScriptEnded{};
    screens.push_back(Dump(screen));
    int key = waits.front();
    waits.pop_front();
    return key;
  }
  void Beep() override {}
  std::int64_t Ticks() override { return 0; }
};

std::string ManyRecords(int n) {
  std::string log;
  for (int i = 0; i < n; ++i)
    log += "91030108" + std::to_string(10 + i) + "000100  X\r\n";
  return log;
}

TEST(DetailRun, TheScreenPausesAfterEvery18RecordLinesAndAfterTheTotals) {
  struct Case {
    int records;
    int pauses;
  };
  for (Case c :
       {Case{17, 1}, Case{18, 2}, Case{35, 2}, Case{36, 3}, Case{37, 3}}) {
    test::TempDir dir;
    App app;
    WaitRecorder keys;
    app.screen.backend = &keys;
    WriteFile("T.LOG", ManyRecords(c.records));
    Configure(app, {"X"});
    keys.waits.assign(20, 'x');
    keys.waits.front() = KeyEnter;  // SCREEN on the destination menu
    DetailRun(app);
    EXPECT_EQ(keys.screens.size(), 1u + c.pauses) << c.records << " records";
    EXPECT_EQ(keys.polls, c.records);
    for (size_t i = 1; i < keys.screens.size(); ++i) {
      const std::string prompt = "◄ PRESS ANY KEY TO CONTINUE ►";
      EXPECT_EQ(keys.screens[i].substr(24 * 81, prompt.size()), prompt)
          << keys.screens[i];
    }
  }
}

// Esc at a page prompt ends the whole run there, in the first listing or at
// its totals, with one worker and with the one-pass workers alike.
TEST(DetailRun, EscAtAPagePromptEndsTheListings) {
  struct Case {
    int records;
    int escAtWait;  // which wait after the destination gets the Esc
  };
  for (int threads : {1, 3}) {
    for (Case c : {Case{40, 1}, Case{40, 2}, Case{10, 1}}) {
      test::TempDir dir;
      App app;
      app.scanThreads = threads;
      WaitRecorder keys;
      app.screen.backend = &keys;
      WriteFile("T.LOG", ManyRecords(c.records));
      Configure(app, {"X", "08"});
      keys.waits.assign(static_cast<size_t>(c.escAtWait), 'x');
      keys.waits.front() = KeyEnter;  // SCREEN on the destination menu
      keys.waits.push_back(KeyEsc);
      DetailRun(app);  // a wait past the Esc would end the test
      EXPECT_TRUE(keys.waits.empty()) << threads << " " << c.records;
      EXPECT_EQ(keys.screens.back().find("Looking for: 08"), std::string::npos)
          << threads << " " << c.records << "\n" << keys.screens.back();
    }
  }
}

TEST(DetailRun, WhatTheScreenShowsAtEachPause) {
  test::TempDir dir;
  App app;
  WaitRecorder keys;
  app.screen.backend = &keys;
  WriteFile("T.LOG", ManyRecords(18));
  Configure(app, {"X"});
  keys.waits = {KeyEnter, 'x', 'x'};
  DetailRun(app);
  ASSERT_EQ(keys.screens.size(), 3u);
  // The 18 lines scrolled the first two lines off the top.
  std::vector<std::string> first = {
      "   LOG FILE: T.LOG",
      " START DATE: 03-01-91",
      "   END DATE: 03-31-91",
      "",
      "  DATE    TIME   ELAPSED   COMMAND LINE",
      "--------  -----  --------  ------------------------",
      "03-01-91  08:10  00:01:00  X"};
  for (int i = 11; i <= 27; ++i)
    first.push_back("          08:" + std::to_string(i) + "  00:01:00  X");
  first.push_back("◄ PRESS ANY KEY TO CONTINUE ►");
  std::string expected;
  for (const std::string& line : first) {
    // Dump is UTF-8: the two arrows are three bytes each, not one column.
    size_t width = line.rfind("◄", 0) == 0 ? 80 + 4 : 80;
    expected += line + std::string(width - line.size(), ' ') + "\n";
  }
  EXPECT_EQ(keys.screens[1], expected);
  // After the key the screen is cleared and the totals follow.
  EXPECT_EQ(keys.screens[2].substr(0, 3 * 81),
            std::string(80, ' ') + "\n" +
                "TOTAL NUMBER OF DAYS: 1   TOTAL ELAPSED TIME: 0000:18" +
                std::string(27, ' ') + "\n" + std::string(80, ' ') + "\n");
}

TEST(DetailRun, EscBetweenRecordsEndsTheWholeRun) {
  test::TempDir dir;
  App app;
  WaitRecorder keys;
  app.screen.backend = &keys;
  WriteFile("T.LOG", ManyRecords(5));
  Configure(app, {"X", "08"});
  keys.waits = {'1'};
  keys.escAtPoll = 4;  // after the fourth record is read
  DetailRun(app);
  EXPECT_EQ(ReadFile("LPT1"), Heading("X") +
                                  "03-01-91  08:10  00:01:00  X\r\n"
                                  "          08:11  00:01:00  X\r\n"
                                  "          08:12  00:01:00  X\r\n");
  EXPECT_EQ(keys.polls, 4);

  // The next run starts afresh and makes both listings.
  const std::string before = ReadFile("LPT1");
  keys.waits = {'1'};
  keys.escAtPoll = -1;
  DetailRun(app);
  std::string lines;
  for (int i = 0; i < 5; ++i) {
    lines += (i == 0 ? "03-01-91" : "        ") + std::string("  08:") +
             std::to_string(10 + i) + "  00:01:00  X\r\n";
  }
  EXPECT_EQ(ReadFile("LPT1"), before + Heading("X") + lines +
                                  Totals(1, "0000:05") + Heading("08") + lines +
                                  Totals(1, "0000:05"));
}

TEST(DetailRun, DatesOfThe2000sAndARangeAcrossTheCentury) {
  HeadlessApp h;
  WriteFile("T.LOG",
            "9912310800000100  X OLD\r\n"
            "0001010800000100  X NEW\r\n"
            "2603150800000100  X LATER\r\n");
  Configure(h.app, {"X"});
  h.app.cfg[2] = "12-31-99";
  h.app.cfg[3] = "01-01-00";
  std::string printed = Printed(h);
  EXPECT_EQ(printed,
            "Looking for: X\r\n"
            "   LOG FILE: T.LOG\r\n"
            " START DATE: 12-31-99\r\n"
            "   END DATE: 01-01-00\r\n"
            "\r\n"
            "  DATE    TIME   ELAPSED   COMMAND LINE\r\n"
            "--------  -----  --------  ------------------------\r\n"
            "12-31-99  08:00  00:01:00  X OLD\r\n"
            "01-01-00  08:00  00:01:00  X NEW\r\n" +
                Totals(2, "0000:02"));
}

// The detail report takes the usage report's range: a day left incomplete
// cuts the range where its text does, and a range so left empty is named.
TEST(DetailRun, ADateWithABlankInItsDayCutsTheRangeWhereItsTextDoes) {
  HeadlessApp h;
  WriteFile("T.LOG",
            "9103290800000100  X IN\r\n"
            "9103300800000100  X OUT\r\n");
  Configure(h.app, {"X"});
  h.app.cfg[3] = "03-3 -91";  // "91033 ": below it up to the 29th
  const std::string printed = Printed(h);
  EXPECT_NE(printed.find("   END DATE: 03-3 -91\r\n"), std::string::npos)
      << printed;
  EXPECT_NE(printed.find("03-29-91  08:00  00:01:00  X IN\r\n"),
            std::string::npos)
      << printed;
  EXPECT_EQ(printed.find("X OUT"), std::string::npos) << printed;

  HeadlessApp none;
  WriteFile("LPT2", "");
  Configure(none.app, {"X"});
  none.app.cfg[3] = "02-3 -91";  // up to 28 February: before the start
  none.keys.Push("2x");
  DetailRun(none.app);
  const std::string line =
      "ENDING DATE 02-3 -91 IS INCOMPLETE, SO THE RANGE HOLDS NO DAY.";
  EXPECT_EQ(RowText(none.app.screen, 1, 1, static_cast<int>(line.size())), line)
      << Dump(none.app.screen);
  EXPECT_EQ(RowText(none.app.screen, 4, 50, 78),
            "◄ PRESS ANY KEY TO CONTINUE ►");
  EXPECT_EQ(ReadFile("LPT2"), "");
  EXPECT_TRUE(none.keys.keys.empty());
}

TEST(DetailRun, APrinterFileMadeFromAPrivateLogIsPrivate) {
  const mode_t mask = ::umask(022);
  HeadlessApp h;
  WriteFile("T.LOG", kLog);
  ::chmod("T.LOG", 0600);
  Configure(h.app, {"WP"});
  EXPECT_NE(Printed(h), "");
  struct stat st {};
  ASSERT_EQ(::stat("LPT1", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ::umask(mask);
}

}  // namespace
}  // namespace tmx

namespace tmx {
namespace {

// A signal during the listings (the poll answers Esc and the program is
// ending) prints nothing of them, wherever it lands and however many workers
// read, so no listing is left without its totals; Esc at the same poll, the
// user's choice, prints what was listed so far.
TEST(DetailRun, ASignalDuringTheListingsPrintsNothingOfThem) {
  std::string log;
  for (int i = 0; i < 600; ++i) {
    log += "910301" + test::Digits(i / 60 % 24, 2) + test::Digits(i % 60, 2) +
           "000100  X " + std::to_string(i) + "\r\n";
  }
  // LPT1 after a run to it with Esc (or a signal) at that poll; `polls`
  // says how many the run made.
  auto run = [&](int threads, long poll, bool signal, long& polls) {
    test::TempDir dir;
    App app;
    test::EscAtPoll keys;
    keys.escAtPoll = poll;
    keys.signal = signal;
    app.screen.backend = &keys;
    app.scanThreads = threads;
    app.scanChunkBytes = 1024;
    Configure(app, {"X", "1"});
    WriteFile("T.LOG", log);
    WriteFile("LPT1", "EARLIER\r\n");
    DetailRun(app);
    polls = keys.polls;
    return ReadFile("LPT1");
  };
  for (int threads : {1, 4}) {
    long whole = 0;
    run(threads, -1, false, whole);
    ASSERT_GT(whole, 10) << threads << " workers";
    for (long poll : {1L, 5L, whole / 4, whole / 2, whole - 1}) {
      for (bool signal : {true, false}) {
        long polls = 0;
        const std::string printed = run(threads, poll, signal, polls);
        EXPECT_EQ(printed == "EARLIER\r\n", signal)
            << (signal ? "signal" : "Esc") << " at poll " << poll << " of "
            << whole << ", " << threads << " workers";
      }
    }
  }
}

}  // namespace
}  // namespace tmx
