// The usage report read by several workers gives, byte for byte, what the
// one-thread scan gives: the printer file, the export, TMXUSE.DAT and the
// scan screen, on the table cases and on random logs with every shape the
// reading rule allows, with chunk edges everywhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "report/report_run.h"
#include "support/test_support.h"
#include "ui/headless_backend.h"
#include "ui/screen_backend.h"
#include "ui/screen_dump.h"

namespace tmx {
namespace {

using test::Digits;
using test::Dump;
using test::HeadlessApp;
using test::ReadFile;
using test::Rng;
using test::WriteFile;

void Configure(App& app, const std::string& start, const std::string& end,
               const std::string& summary) {
  const std::string settings[] = {"T.LOG",   start,    end,
                                  "150",     " 60",    "0.085",
                                  "T.CSV",   "Commas", "DATES/CATEGORIES",
                                  "Seconds", summary,  "Yes"};
  for (int k = 1; k <= 12; ++k) app.cfg[k] = settings[k - 1];
  app.cfg[51] = "WORDPROC";
  app.cfg[52] = "WP";
  app.cfg[53] = "EDIT ";
  app.cfg[76] = "DATES";
  app.cfg[77] = "0315";  // matches through the date digits
  app.cfg[126] = "REPORTS";
  app.cfg[127] = "REPORT";
  app.cfg[128] = "\"";
}

// Everything a run leaves: the printer file, the export, the work file, the
// HTML report (whose month and day tables the workers gather too) and the
// scan screen as the any-key prompt after the scan shows it.
struct Outputs {
  std::string printed, exported, usage, html, screen;
};

Outputs RunReport(const std::string& log, int threads, long long chunk,
                  const std::string& start = "03-01-91",
                  const std::string& end = "03-31-91",
                  const std::string& summary = "Weekly") {
  Outputs out;
  {
    HeadlessApp h;
    Configure(h.app, start, end, summary);
    h.app.scanThreads = threads;
    h.app.scanChunkBytes = chunk;
    h.app.htmlFile = "T.HTML";
    WriteFile("T.LOG", log);
    EXPECT_TRUE(test::RunWithKeys(h, "1", ReportRun));
    out.printed = ReadFile("LPT1");
    out.html = ReadFile("T.HTML");
    out.exported = ReadFile("T.CSV");
    out.usage =
        std::filesystem::exists("TMXUSE.DAT") ? ReadFile("TMXUSE.DAT") : "-";
  }
  {
    HeadlessApp h;
    Configure(h.app, start, end, summary);
    h.app.scanThreads = threads;
    h.app.scanChunkBytes = chunk;
    WriteFile("T.LOG", log);
    // The script ends at the prompt over the finished scan screen.
    EXPECT_FALSE(test::RunWithKeys(h, "s", ReportRun));
    out.screen = Dump(h.app.screen);
  }
  return out;
}

void ExpectSame(const Outputs& want, const Outputs& got,
                const std::string& what) {
  EXPECT_EQ(got.printed, want.printed) << what;
  EXPECT_EQ(got.exported, want.exported) << what;
  EXPECT_EQ(got.usage, want.usage) << what;
  EXPECT_EQ(got.html, want.html) << what;
  EXPECT_EQ(got.screen, want.screen) << what;
}

// A random log in time order around March 1991, with every shape of item:
// commas, quoted items over line ends, blanks before items and after quotes,
// CR, LF and CR LF line ends, empty and short lines, switch-ons and day
// changes, records longer than the chunks, and now and then a Ctrl-Z or a
// quote that never closes.
std::string RandomLog(Rng& rng) {
  static const char* kCommands[] = {
      "WP REPORT.DOC", "edit letter",     "REPORT PRINT", "ls -l",
      "copy a,b",      "DATES 0315",      "wp x,y,z",     "make all",
      "EDIT  ",        "cc -o out main.c"};
  static const char* kEnds[] = {"\r\n", "\r\n", "\r\n", "\n", "\r", ","};
  std::string log;
  int day = 26 + rng.Below(3);  // from late February
  int month = 2;
  const int records = 20 + rng.Below(120);
  for (int r = 0; r < records; ++r) {
    if (rng.Below(8) == 0) {
      ++day;
      if (month == 2 && day > 28) {
        month = 3;
        day = 1;
      }
      if (day > 31) {
        month = 4;
        day = 1;
      }
    }
    const std::string date = "91" + Digits(month, 2) + Digits(day, 2);
    const std::string time =
        Digits(rng.Below(24), 2) + Digits(rng.Below(60), 2);
    std::string item;
    switch (rng.Below(12)) {
      case 0: item = date + time; break;                      // switch-on
      case 1: item = std::string(rng.Below(12), 'x'); break;  // short
      case 2: item = ""; break;                               // empty line
      case 3:  // quoted, maybe over line ends and with commas
        item = std::string(rng.Below(3), ' ') + "\"" + date + time +
               "000100  " + (rng.Below(2) ? "WP A,B\r\nREPORT" : "edit\n\"");
        if (item.back() != '"') item += "\"";
        item += std::string(rng.Below(3), ' ');
        if (rng.Below(3) == 0) item += "tail";
        break;
      case 4:  // longer than the tiny chunks
        item =
            date + time + "000010  WP " + std::string(50 + rng.Below(300), 'l');
        break;
      default:
        item = std::string(rng.Below(4) == 0 ? 2 : 0, ' ') + date + time +
               Digits(rng.Below(3), 2) + Digits(rng.Below(60), 2) +
               Digits(rng.Below(60), 2) + "  " + kCommands[rng.Below(10)];
    }
    log += item;
    log += kEnds[rng.Below(6)];
  }
  switch (rng.Below(6)) {
    case 0:
      log.insert(static_cast<size_t>(rng.Below(static_cast<int>(log.size()))),
                 1, '\x1A');
      break;
    case 1:
      log += "\"9103200800000100  NEVER CLOSED\r\n9103210800000100  WP\r\n";
      break;
    default: break;
  }
  return log;
}

const int kThreads[] = {2, 3, 8};
const long long kChunks[] = {1, 2, 3, 7, 29, 200};

TEST(ParallelScan, TableCasesGiveTheOneThreadOutputs) {
  const std::string logs[] = {
      "9102281000000100  WP OLD.DOC\r\n9103150800\r\n9103150812000145  wp report.doc\r\n"
      "9103151000001500  REPORT PRINT\r\n9103160805\r\n9103160810003000  LS -L\r\n"
      "9104010900000100  WP X\r\n",
      // The last day in range has only a switch-on.
      "9103150800\r\n9103150812000145  WP A\r\n9103160805\r\n",
      "9101010800001000  WP A\r\n9101020800001000  WP B\r\n",
      "9103010800000010  X A\r\n9103010900000020  X B\r\n9103020800000030  X C\r\n"
      "9103010800010000  X D\r\n9103010900000059  X E\r\n",
  };
  for (const std::string& log : logs) {
    const Outputs want = RunReport(log, 1, 0);
    for (int threads : kThreads) {
      for (long long chunk : kChunks) {
        ExpectSame(want, RunReport(log, threads, chunk),
                   std::to_string(threads) + " workers, chunks of " +
                       std::to_string(chunk) + ", log:\n" + log);
      }
    }
  }
}

TEST(ParallelScan, RandomLogsGiveTheOneThreadOutputs) {
  Rng rng{0x5DEECE66Dull};
  for (int trial = 0; trial < 8; ++trial) {
    const std::string log = RandomLog(rng);
    const std::string summary = trial % 2 ? "Weekly" : "Monthly";
    const Outputs want = RunReport(log, 1, 0, "02-27-91", "03-31-91", summary);
    for (int threads : kThreads) {
      for (long long chunk : kChunks) {
        ExpectSame(
            want,
            RunReport(log, threads, chunk, "02-27-91", "03-31-91", summary),
            std::to_string(threads) + " workers, chunks of " +
                std::to_string(chunk) + ", trial " + std::to_string(trial));
      }
    }
  }
}

}  // namespace
}  // namespace tmx

namespace tmx {
namespace {

using test::EscAtPoll;

TEST(ParallelScan, EscLeavesTheReportOfAPrefixAtARecordBoundary) {
  std::string log;
  for (int day = 1; day <= 20; ++day) {
    const std::string date = "9103" + Digits(day, 2);
    log += date + "0800\r\n";
    for (int r = 0; r < 60; ++r) {
      log += date + Digits(9 + r / 10, 2) + Digits(r % 60, 2) + "000" +
             Digits(r, 3) + (r % 3 ? "  WP FILE" : "  REPORT ") +
             std::to_string(r) + "\r\n";
    }
  }
  for (int threads : {2, 3, 8}) {
    test::TempDir dir;
    App app;
    EscAtPoll keys;
    keys.escAtPoll = 40;
    app.screen.backend = &keys;
    Configure(app, "03-01-91", "03-31-91", "Weekly");
    app.scanThreads = threads;
    app.scanChunkBytes = 512;
    WriteFile("T.LOG", log);
    ReportRun(app);
    ASSERT_FALSE(keys.screenAtEsc.empty()) << "the scan ended before Esc";
    const std::string printed = ReadFile("LPT1");
    const std::string exported = ReadFile("T.CSV");
    const std::string usage =
        std::filesystem::exists("TMXUSE.DAT") ? ReadFile("TMXUSE.DAT") : "";
    // What the screen showed as read when Esc came: "BYTES/LENGTH" at row 2,
    // column 42.
    const std::string& figure = keys.screenAtEsc;
    const long long shown = figure[0] == ' ' ? 0 : std::stoll(figure);

    // The outputs are those of one thread on some prefix ending at a line end
    // (every item here ends at one), holding at least what was shown.
    bool found = false;
    size_t cut = 0;
    for (size_t at = log.find("\r\n"); at != std::string::npos && !found;
         at = log.find("\r\n", at + 2)) {
      cut = at + 2;
      if (static_cast<long long>(cut) < shown || cut < 18) continue;
      test::TempDir one;
      HeadlessApp h;
      Configure(h.app, "03-01-91", "03-31-91", "Weekly");
      WriteFile("T.LOG", log.substr(0, cut));
      EXPECT_TRUE(test::RunWithKeys(h, "1", ReportRun));
      found = ReadFile("LPT1") == printed && ReadFile("T.CSV") == exported &&
              (std::filesystem::exists("TMXUSE.DAT") ? ReadFile("TMXUSE.DAT")
                                                     : "") == usage;
    }
    EXPECT_TRUE(found) << threads
                       << " workers: no prefix gives the same report";
    EXPECT_GT(shown, 0) << figure;
    EXPECT_LT(cut, log.size())
        << threads << " workers: Esc should have cut the log short";
  }
}

}  // namespace
}  // namespace tmx

namespace tmx {
namespace {

// Records too long to hold (over the reader's buffer of 1 MB, or of 64 KB
// with small chunks) are classified as they go by: a string deep in one
// counts, one in its trailing blanks does not, and the figures are those of
// a record read whole.
TEST(ParallelScan, LongRecordsAreClassifiedAsTheyGoBy) {
  const std::string deep(1200 * 1000, 'l');
  const std::string mid(200 * 1000, 'l');
  const std::string log =
      "9103150800\r\n"
      "9103160900000100  " +
      deep +
      " REPORT  \r\n"  // REPORTS
      "9103161000000200  " +
      mid + " WP" + std::string(5000, '\0') +
      "\r\n"  // WORDPROC
      "9103161100000300  " +
      deep + " EDIT" + std::string(70000, ' ') +
      "\r\n"  // none: "EDIT " is cut
      "9103170800" +
      std::string(100000, '\0') +
      "\r\n"  // a switch-on
      "9103170900000400  LS\r\n";
  const Outputs want = RunReport(log, 1, 0);
  EXPECT_NE(want.printed.find("REPORTS..................0000:01"),
            std::string::npos);
  EXPECT_NE(want.printed.find("WORDPROC.................0000:02"),
            std::string::npos);
  EXPECT_NE(want.printed.find("* NO CATEGORY *..........0000:07"),
            std::string::npos);
  EXPECT_NE(want.usage.find("03/15/91 @ 08:00   03/16/91 @ 11:00"),
            std::string::npos)
      << want.usage;
  for (int threads : {2, 8}) {
    for (long long chunk : {1000LL, 300000LL}) {
      ExpectSame(want, RunReport(log, threads, chunk),
                 std::to_string(threads) + " workers, chunks of " +
                     std::to_string(chunk));
    }
  }
}

}  // namespace
}  // namespace tmx

namespace tmx {
namespace {

// Days in use on the scan screen are written after each counted program
// run: a last day with only a switch-on is in the printed total, not on the
// screen.
TEST(ParallelScan, TheScreensDaysInUseStandAsAtTheLastCountedRun) {
  const std::string log =
      "9103150800\r\n9103150812000145  WP A\r\n9103160805\r\n";
  for (int threads : {1, 2, 8}) {
    const Outputs out = RunReport(log, threads, 7);
    EXPECT_NE(out.printed.find("TOTAL DAYS IN USE: 2 "), std::string::npos)
        << threads;
    HeadlessApp h;
    Configure(h.app, "03-01-91", "03-31-91", "Weekly");
    h.app.scanThreads = threads;
    h.app.scanChunkBytes = 7;
    WriteFile("T.LOG", log);
    EXPECT_FALSE(test::RunWithKeys(h, "s", ReportRun));
    EXPECT_EQ(RowText(h.app.screen, 2, 36, 39), "1   ")
        << threads << " workers\n"
        << Dump(h.app.screen);
  }
}

}  // namespace
}  // namespace tmx
