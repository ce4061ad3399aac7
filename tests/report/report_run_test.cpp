#include "report/report_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/test_support.h"
#include "ui/screen_dump.h"

namespace tmx {
namespace {

using test::Dump;
using test::HeadlessApp;
using test::ReadFile;
using test::WriteFile;

const char* kLog =
    "9102281000000100  WP OLD.DOC\r\n"
    "9103150800\r\n"
    "9103150812000145  wp report.doc\r\n"
    "9103151000001500  REPORT PRINT\r\n"
    "9103160805\r\n"
    "9103160810003000  LS -L\r\n"
    "9104010900000100  WP X\r\n";

void Configure(App& app) {
  const char* settings[] = {
      "T.LOG", "03-01-91", "03-31-91",       "150",     " 60",     "0.085",
      "T.CSV", "Commas",   "CATEGORY/DATES", "Seconds", "Monthly", "Yes"};
  for (int k = 1; k <= 12; ++k) app.cfg[k] = settings[k - 1];
  app.cfg[51] = "WORDPROC";
  app.cfg[52] = "WP";
  app.cfg[126] = "REPORTS";
  app.cfg[127] = "REPORT";
}

// The scan looks for a key at most once a record; these let it find none
// (a wait for a key passes over those left).
std::string Polls(int records) {
  std::string out;
  for (int i = 0; i < records; ++i) out += "<poll>";
  return out;
}

// Runs REPORT on the keys; false when the run waited for a key it lacked.
bool Report(HeadlessApp& h, const std::string& keys) {
  return test::RunWithKeys(h, keys, ReportRun);
}

std::string CategoryLines(const std::vector<std::string>& names,
                          const std::vector<std::string>& tails) {
  std::string out;
  for (size_t c = 0; c < names.size(); ++c) {
    std::string field = names[c] + std::string(25, '.');
    out += std::string(10, ' ') + field.substr(0, 25) + tails[c] + "\r\n";
  }
  return out;
}

TEST(ReportRun, PrinterGetsHeaderSummaryTableAndUsageListByteForByte) {
  HeadlessApp h;
  Configure(h.app);
  WriteFile("T.LOG", kLog);
  WriteFile("LPT1", "earlier output\r\n");
  ASSERT_TRUE(Report(h, "1"));  // no key is waited for on a printer
  const std::string m(10, ' ');
  std::vector<std::string> names = {"* NO CATEGORY *", "", "WORDPROC", "", "",
                                    "REPORTS"};
  std::vector<std::string> tails = {"0000:30   64%", "0000:00    0%",
                                    "0000:01    3%", "0000:00    0%",
                                    "0000:00    0%", "0000:15   32%"};
  // The other categories are empty and unnamed.
  names.resize(21);
  tails.resize(21, "0000:00    0%");
  const std::string expected =
      "earlier output\r\n" + m + "TMX:Report v1.3\r\n" + m +
      "Time per program category and electricity use,\r\n" + m +
      "estimated from the PC activity log.\r\n"
      "\r\n"
      "\r\n"
      "\r\n" +
      m +
      "                LOG FILE NAME: T.LOG\r\n"
      "\r\n" +
      m + "               BEGINNING DATE: 03-01-91\r\n" + m +
      "                  ENDING DATE: 03-31-91\r\n" + m +
      "            TOTAL DAYS IN USE: 2 \r\n" + m +
      "           TOTAL HOURS IN USE: 0000:46\r\n"
      "\r\n" +
      m + "   ESTIMATED COMPUTER WATTAGE: 210\r\n" + m +
      " EST. TOTAL POWER CONSUMPTION: 163 watts\r\n" + m +
      "      PRICE PER KILOWATT HOUR: $0.0850\r\n" + m +
      "  EST. TOTAL ELECTRICITY COST: $0.01\r\n" + m +
      "  AVERAGE DAILY ELECTRIC COST: $0.00\r\n"
      "\r\n"
      "\r\n"
      "\r\n" +
      m + " CATEGORY                ELAPSED  PERCENT \r\n" +
      CategoryLines(names, tails) + "\x0C\r\n" + m +
      "    SWITCHED ON:       SWITCHED OFF:    DURATION  IN-USE    IDLE TIME\r\n" +
      m +
      "  03/15/91 @ 08:00   03/15/91 @ 10:00   0002:00   0000:16   0001:44\r\n"
      "\x0C\r\n";
  EXPECT_EQ(ReadFile("LPT1"), expected);
  EXPECT_EQ(
      ReadFile("T.CSV"),
      "Time:SECONDS,* NO CATEGORY *,,WORDPROC,,,REPORTS,,,,,,,,,,,,,,,,\r\n"
      "91 M  3,1800,,105,,,900,,,,,,,,,,,,,,,,\r\n");
  EXPECT_EQ(
      ReadFile("TMXUSE.DAT"),
      "    SWITCHED ON:       SWITCHED OFF:    DURATION  IN-USE    IDLE TIME\r\n"
      "  03/15/91 @ 08:00   03/15/91 @ 10:00   0002:00   0000:16   0001:44\r\n");
}

// A printer run waits for no key, so the display would show nothing of it
// unless the run sends the screen itself: once the scan screen is drawn, and
// with the final figures before the summary clears the screen.
TEST(ReportRun, APrinterRunSendsTheScanScreenToTheDisplay) {
  HeadlessApp h;
  Configure(h.app);
  WriteFile("T.LOG", kLog);
  ASSERT_TRUE(Report(h, "1"));
  const std::vector<std::array<Cell, kRows* kCols>>& shown = h.keys.presented;
  ASSERT_EQ(shown.size(), 2u);
  Screen start, end;
  start.cells = shown[0];
  end.cells = shown[1];
  EXPECT_EQ(RowText(start, 4, 1, 16), "║  CATEGORY     ") << Dump(start);
  EXPECT_EQ(RowText(start, 7, 2, 9), "WORDPROC") << Dump(start);
  EXPECT_EQ(RowText(start, 5, 18, 29), "       │    ") << Dump(start);
  // The final figures: time and percentage of every category.
  EXPECT_EQ(RowText(end, 5, 18, 29), "0000:30│ 64%") << Dump(end);
  EXPECT_EQ(RowText(end, 7, 18, 29), "0000:01│  3%") << Dump(end);
  EXPECT_EQ(RowText(end, 10, 18, 29), "0000:15│ 32%") << Dump(end);
  EXPECT_EQ(RowText(end, 2, 36, 37), "2 ") << Dump(end);  // days in use
  EXPECT_EQ(RowText(end, 2, 42, 62), "168/168          100%") << Dump(end);
}

TEST(ReportRun, ScreenShowsTheScanSummaryAndWaitsAtEachPlace) {
  HeadlessApp h;
  Configure(h.app);
  WriteFile("T.LOG", kLog);
  // Destination, then: the scan screen's wait, the summary's wait.
  ASSERT_FALSE(Report(h, "s"));
  const Screen& s = h.app.screen;
  EXPECT_EQ(RowText(s, 1, 75, 77), "CON") << Dump(s);
  EXPECT_EQ(RowText(s, 2, 1, 34), "║ 03-01-91 │ 03-31-91 │ 04-01-91 │");
  EXPECT_EQ(RowText(s, 2, 36, 36), "2");
  EXPECT_EQ(RowText(s, 4, 50, 78), "◄ PRESS ANY KEY TO CONTINUE ►");
  EXPECT_EQ(RowText(s, 5, 1, 37), "║*NO CATEGORY*  │0000:30│ 64%│LS -L  ");
  EXPECT_EQ(RowText(s, 7, 1, 44),
            "║WORDPROC       │0000:01│  3%│WP REPORT.DOC ");
  EXPECT_EQ(RowText(s, 10, 1, 43),
            "║REPORTS        │0000:15│ 32%│REPORT PRINT ");
  EXPECT_EQ(RowText(s, 25, 26, 29), "  0%");

  HeadlessApp h2;
  Configure(h2.app);
  WriteFile("T.LOG", kLog);
  ASSERT_FALSE(Report(h2, "s" + Polls(7) + "x"));
  EXPECT_EQ(RowText(h2.app.screen, 3, 1, 37),
            "                LOG FILE NAME: T.LOG ");
  EXPECT_EQ(RowText(h2.app.screen, 3, 50, 78), "◄ PRESS ANY KEY TO CONTINUE ►");
  EXPECT_EQ(RowText(h2.app.screen, 7, 1, 33),
            "            TOTAL DAYS IN USE: 2 ");

  HeadlessApp h3;
  Configure(h3.app);
  WriteFile("T.LOG", kLog);
  // The usage list: heading, one line, and the wait at its end.
  ASSERT_TRUE(Report(h3, "s" + Polls(7) + "xxx"));
  EXPECT_EQ(RowText(h3.app.screen, 2, 1, 20), "  03/15/91 @ 08:00  ");
  EXPECT_TRUE(h3.keys.keys.empty());
}

TEST(ReportRun, EscInTheDestinationMenuOpensNothing) {
  HeadlessApp h;
  Configure(h.app);
  WriteFile("T.LOG", kLog);
  ASSERT_TRUE(Report(h, "<esc>"));
  ASSERT_TRUE(Report(h, "<pgdn>"));
  EXPECT_FALSE(std::filesystem::exists("T.CSV"));
  EXPECT_FALSE(std::filesystem::exists("TMXUSE.DAT"));
  EXPECT_TRUE(h.app.output.device.empty());
}

TEST(ReportRun, AnEmptyLogShowsTheMessageAndPrintsNothing) {
  HeadlessApp h;
  Configure(h.app);
  WriteFile("T.LOG", std::string(17, 'x'));
  ASSERT_TRUE(Report(h, "2x"));
  EXPECT_EQ(RowText(h.app.screen, 1, 1, 22), "FILE T.LOG IS EMPTY   ");
  EXPECT_EQ(RowText(h.app.screen, 4, 50, 78), "◄ PRESS ANY KEY TO CONTINUE ►");
  EXPECT_EQ(ReadFile("LPT2"), "");
  EXPECT_FALSE(std::filesystem::exists("T.CSV"));
}

TEST(ReportRun, EscDuringTheScanStillExportsAndSummarises) {
  HeadlessApp h;
  Configure(h.app);
  h.app.cfg[2] = "01-01-91";
  // Two days of 2000 runs of a second each: the scan looks for a key every
  // few hundred records, and Esc at its second look stops it on the first
  // day.
  std::string log;
  for (const char* day : {"910101", "910102"}) {
    for (int r = 0; r < 2000; ++r) log += std::string(day) + "0800000001  WP A\r\n";
  }
  WriteFile("T.LOG", log);
  ASSERT_TRUE(Report(h, "1<poll><esc>"));
  std::string lpt = ReadFile("LPT1");
  const std::size_t at = lpt.find("TOTAL HOURS IN USE: 00");
  ASSERT_NE(at, std::string::npos) << lpt;
  const std::string hours = lpt.substr(at + 20, 7);  // HHHH:MM
  EXPECT_GT(hours, "0000:00") << lpt;
  EXPECT_LT(hours, "0000:33") << lpt;  // not all of the first day's
  EXPECT_NE(lpt.find("TOTAL DAYS IN USE: 1 \r\n"), std::string::npos);
  EXPECT_EQ(ReadFile("T.CSV").substr(0, 40),
            "Time:SECONDS,* NO CATEGORY *,,WORDPROC,,");
}

TEST(ReportRun, TwoRunsInARowGiveTheSameFigures) {
  HeadlessApp h;
  Configure(h.app);
  WriteFile("T.LOG", kLog);
  ASSERT_TRUE(Report(h, "1"));
  std::string first = ReadFile("LPT1");
  std::string csv = ReadFile("T.CSV");
  ASSERT_TRUE(Report(h, "1"));
  EXPECT_EQ(ReadFile("LPT1"), first + first);
  EXPECT_EQ(ReadFile("T.CSV"), csv);
}

TEST(ReportRun, DatesOfThe2000sAndARangeAcrossTheCentury) {
  HeadlessApp h;
  Configure(h.app);
  h.app.cfg[2] = "12-30-99";
  h.app.cfg[3] = "01-02-00";
  h.app.cfg[9] = "DATES/CATEGORIES";
  h.app.cfg[11] = "Monthly";
  h.app.cfg[12] = "No";
  WriteFile("T.LOG",
            "9912291000000100  WP BEFORE\r\n"
            "9912311000000100  WP A\r\n"
            "0001011000000200  WP B\r\n"
            "0001031000000100  WP AFTER\r\n"
            "2603151000000100  WP 2026\r\n");
  ASSERT_TRUE(Report(h, "1"));
  std::string lpt = ReadFile("LPT1");
  EXPECT_NE(lpt.find("BEGINNING DATE: 12-30-99\r\n"), std::string::npos) << lpt;
  EXPECT_NE(lpt.find("ENDING DATE: 01-02-00\r\n"), std::string::npos);
  EXPECT_NE(lpt.find("TOTAL DAYS IN USE: 2 \r\n"), std::string::npos);
  std::string csv = ReadFile("T.CSV");
  EXPECT_EQ(csv.substr(0, csv.find("\r\n")), "Time:SECONDS,99 M 12,00 M  1,");
  EXPECT_NE(csv.find("\r\nWORDPROC,60,120,\r\n"), std::string::npos) << csv;
}

// An end date typed as 12-3 -91 is compared as the text "91123 ": the
// records of 1 to 29 December are in range, those from the 30th on are not.
TEST(ReportRun, AnEndDateWithABlankInItsDayEndsWhereItsTextDoes) {
  struct Case {
    const char* start;
    const char* end;
    const char* days;
    const char* shownEnd;
  };
  for (const Case& c :
       {Case{"12-01-91", "12-3 -91", "TOTAL DAYS IN USE: 3 ", "12-3 -91"},
        Case{"12-01-05", "12-3 -05", "TOTAL DAYS IN USE: 3 ", "12-3 -05"}}) {
    HeadlessApp h;
    Configure(h.app);
    h.app.cfg[2] = c.start;
    h.app.cfg[3] = c.end;
    h.app.cfg[12] = "No";
    const std::string yy = std::string(c.start).substr(6, 2);
    WriteFile("T.LOG", yy + "11301000000100  WP NOV\r\n" + yy +
                           "12011000000100  WP A\r\n" + yy +
                           "12031000000100  WP B\r\n" + yy +
                           "12291000000100  WP C\r\n" + yy +
                           "12301000000100  WP AFTER\r\n");
    ASSERT_TRUE(Report(h, "1")) << Dump(h.app.screen);
    const std::string lpt = ReadFile("LPT1");
    EXPECT_NE(lpt.find(std::string(c.days) + "\r\n"), std::string::npos)
        << c.end << lpt;
    EXPECT_NE(lpt.find("TOTAL HOURS IN USE: 0000:03\r\n"), std::string::npos)
        << c.end;
    EXPECT_NE(lpt.find(std::string("ENDING DATE: ") + c.shownEnd + "\r\n"),
              std::string::npos)
        << c.end;
  }
}

// Where a date left incomplete leaves no day at all, the run says so in one
// line instead of reporting nothing.
TEST(ReportRun, AnIncompleteDateThatLeavesNoDayIsNamed) {
  HeadlessApp h;
  Configure(h.app);
  h.app.cfg[2] = "12-03-91";
  h.app.cfg[3] = " 1-05-92";  // cut at the year: up to 31 December 1991
  WriteFile("T.LOG", kLog);
  ASSERT_TRUE(Report(h, "1x"));  // runs: 12-03-91 .. 12-31-91 holds days
  EXPECT_EQ(ReadFile("LPT1").find("INCOMPLETE"), std::string::npos);

  struct Case {
    const char* start;
    const char* end;
    const char* line;
  };
  for (
      const Case& c : {
          Case{
              "12-03-91", "12-0 -91",  // up to 30 November
              "ENDING DATE 12-0 -91 IS INCOMPLETE, SO THE RANGE HOLDS NO DAY."},
          Case{
              "12-3 -91", "12-29-91",  // from 30 December
              "STARTING DATE 12-3 -91 IS INCOMPLETE, SO THE RANGE HOLDS NO DAY."},
          // A new configuration: no dates at all.
          Case{
              "", "",
              "NO ENDING DATE IS SET, SO THE RANGE HOLDS NO DAY (SEE SETTINGS)."},
          Case{"  -  -  ", "12-21-  ",
               "ENDING DATE 12-21- HAS NO YEAR, SO THE RANGE HOLDS NO DAY."},
      }) {
    h.app.cfg[2] = c.start;
    h.app.cfg[3] = c.end;
    ASSERT_TRUE(Report(h, "2x")) << c.line;
    const std::string line = c.line;
    EXPECT_EQ(RowText(h.app.screen, 1, 1, static_cast<int>(line.size())), line)
        << Dump(h.app.screen);
    EXPECT_EQ(RowText(h.app.screen, 4, 50, 78),
              "◄ PRESS ANY KEY TO CONTINUE ►");
    EXPECT_EQ(ReadFile("LPT2"), "") << c.line;
    EXPECT_TRUE(h.keys.keys.empty());
  }
  // Whole dates the wrong way round give what was asked for: nothing.
  h.app.cfg[2] = "12-31-91";
  h.app.cfg[3] = "12-01-91";
  ASSERT_TRUE(Report(h, "1"));
  EXPECT_NE(ReadFile("LPT1").find("TOTAL DAYS IN USE: 0 \r\n"),
            std::string::npos);
}

TEST(ReportRun, MonthlyPeriodsCoverTheWholeRange) {
  HeadlessApp h;
  Configure(h.app);
  h.app.cfg[2] = "01-15-91";
  h.app.cfg[3] = "03-14-91";
  h.app.cfg[12] = "No";
  WriteFile("T.LOG",
            "9101200800000100  WP JAN\r\n9103100800000200  WP MAR\r\n");
  ASSERT_TRUE(Report(h, "1"));
  std::string csv = ReadFile("T.CSV");
  EXPECT_NE(csv.find("\r\n91 M  1,,,60,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\r\n91 M  2,,,,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\r\n91 M  3,,,120,"), std::string::npos) << csv;
}

TEST(ReportRun, OutputsNamingTheLogOrTheConfigurationAreNotWritten) {
  HeadlessApp h;
  Configure(h.app);
  h.app.cfg[7] = "./T.LOG";
  WriteFile("T.LOG", kLog);
  WriteFile("TMXREPT.CFG", "config\r\n");
  std::filesystem::create_symlink("TMXREPT.CFG", "LPT2");
  ASSERT_TRUE(Report(h, "2" + Polls(7) + "x"));
  EXPECT_EQ(ReadFile("T.LOG"), kLog);
  EXPECT_EQ(ReadFile("TMXREPT.CFG"), "config\r\n");
  std::string shown = Dump(h.app.screen);
  EXPECT_NE(shown.find("T.LOG"), std::string::npos) << shown;
  EXPECT_NE(shown.find("LPT2"), std::string::npos) << shown;
  EXPECT_EQ(RowText(h.app.screen, 25, 1, 29), "◄ PRESS ANY KEY TO CONTINUE ►");
}

// Under the usual umask a private log's figures stay private: every file the
// run makes gets the log's mode bits. A log others may read gives files
// others may read.
TEST(ReportRun, TheFilesMadeFromAPrivateLogArePrivate) {
  const mode_t mask = ::umask(022);
  for (mode_t logMode : {0600, 0644}) {
    HeadlessApp h;
    Configure(h.app);
    WriteFile("T.LOG", kLog);
    ::chmod("T.LOG", logMode);
    ASSERT_TRUE(Report(h, "1"));
    for (const char* made : {"LPT1", "T.CSV", "TMXUSE.DAT"}) {
      struct stat st {};
      ASSERT_EQ(::stat(made, &st), 0) << made;
      EXPECT_EQ(st.st_mode & 0777, logMode) << made;
    }
  }
  ::umask(mask);
}

}  // namespace
}  // namespace tmx

namespace tmx {
namespace {

// A signal during the scan (the poll answers Esc and the program is ending)
// keeps TMXUSE.DAT, the export and the printer file byte for byte as they
// were, wherever it lands and however many workers read; Esc at the same
// poll, the user's choice, still makes the report of what was read.
TEST(ReportRun, ASignalDuringTheScanKeepsTheOldFilesAndPrintsNothing) {
  std::string log;
  for (int day = 1; day <= 28; ++day) {
    const std::string date = "9103" + test::Digits(day, 2);
    log += date + "0800\r\n";
    for (int r = 0; r < 300; ++r) {
      log += date + test::Digits(9 + r / 30, 2) + test::Digits(r % 30 * 2, 2) +
             "0001" + test::Digits(r % 60, 2) +
             (r % 2 ? "  WP A" : "  REPORT") + "\r\n";
    }
  }
  const std::string kOld[] = {"OLD USAGE\r\n", "OLD,EXPORT,\r\n",
                              "EARLIER\r\n"};
  for (bool signal : {true, false}) {
    for (int threads : {1, 3}) {
      // The run polls about 32 times on one thread (once every 256 of the
      // 8428 records), some 400 times on three (after every chunk).
      const long last = threads == 1 ? 30 : 300;
      for (long poll : {1L, 2L, 17L, last / 2, last}) {
        test::TempDir dir;
        App app;
        test::EscAtPoll keys;
        keys.escAtPoll = poll;
        keys.signal = signal;
        app.screen.backend = &keys;
        Configure(app);
        app.scanThreads = threads;
        app.scanChunkBytes = 600;
        WriteFile("T.LOG", log);
        WriteFile("TMXUSE.DAT", kOld[0]);
        WriteFile("T.CSV", kOld[1]);
        WriteFile("LPT1", kOld[2]);
        try {
          ReportRun(app);
        } catch (const ScriptEnded&) {
          // a wait for a key after the run: the usual program ends there
        }
        const std::string at = (signal ? "signal" : "Esc") +
                               std::string(" at poll ") + std::to_string(poll) +
                               ", " + std::to_string(threads) + " workers";
        ASSERT_FALSE(keys.screenAtEsc.empty()) << at << ": scan over first";
        const bool kept = ReadFile("TMXUSE.DAT") == kOld[0] &&
                          ReadFile("T.CSV") == kOld[1] &&
                          ReadFile("LPT1") == kOld[2];
        EXPECT_EQ(kept, signal) << at;
        for (const auto& e : std::filesystem::directory_iterator(".")) {
          EXPECT_EQ(e.path().filename().string().find(".tmp-"),
                    std::string::npos)
              << at << ": " << e.path();
        }
      }
    }
  }
}

}  // namespace
}  // namespace tmx
