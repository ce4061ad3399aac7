#include "cli/batch_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "cli/cli_fixture.h"
#include "detail/detail_report.h"
#include "detail/detail_run.h"
#include "report/report_run.h"
#include "ui/screen_dump.h"

namespace tmx {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunMode;
using test::WriteFile;

const char* kLog =
    "9102281000000100  WP OLD.DOC\r\n"
    "9103150800\r\n"
    "9103150812000145  wp report.doc\r\n"
    "9103151000001500  REPORT PRINT\r\n"
    "9103160805\r\n"
    "9103160810003000  LS -L\r\n"
    "9103170900000100  \"QUOTED, X\",COPY A\r\n"
    "9104010900000100  WP X\r\n";

struct Files {
  std::string cfg;  // the configuration file's bytes
  std::string log;
  std::string name = "T";
};

Files Small(const std::string& layout, const std::string& summary) {
  CfgSlots cfg = test::MarchConfig({{51, "WORDPROC"},
                                    {52, "WP"},
                                    {126, "REPORTS"},
                                    {127, "REPORT"},
                                    {551, "WP"},
                                    {553, " 03 "}});
  cfg[9] = layout;
  cfg[11] = summary;
  std::string text;
  for (int k = 1; k <= kSlotCount; ++k) text += cfg[k] + "\r\n";
  return Files{text, kLog};
}

Files Demo() {
  const char* src = std::getenv("TMX_SOURCE_DIR");
  std::string dir = src ? src : ".";
  return Files{ReadFile(dir + "/examples/DEMO.CFG"),
               ReadFile(dir + "/examples/DEMO.LOG"), "DEMO"};
}

// Puts the files into a fresh directory under the test's own and enters it.
void Enter(const fs::path& dir, const Files& f) {
  fs::create_directories(dir);
  fs::current_path(dir);
  WriteFile(f.name + ".CFG", f.cfg);
  CfgSlots cfg;
  LoadConfigText(f.cfg, cfg);
  WriteFile(cfg[1], f.log);
  WriteFile("LPT1", "earlier output\r\n");  // a printer file is appended to
  WriteFile("LPT2", "");
}

// The interactive run on the headless screen: the feature's own entry from
// the main menu, the destination picked by its key.
void Interactive(test::HeadlessApp& h, const Files& f, void (*run)(App&),
                 const std::string& keys) {
  h.app.configName = f.name;
  LoadConfig(f.name, h.app.cfg);
  ASSERT_TRUE(test::RunWithKeys(h, keys, run));
  CloseReportOutput(h.app.output);
}

TEST(BatchRun,
     ReportIsByteForByteTheInteractiveRunToAPrinterWithItsExportAndUsageFile) {
  const std::vector<Files> all = {Small("CATEGORY/DATES", "Monthly"),
                                  Small("DATES/CATEGORIES", "Weekly"), Demo()};
  for (const Files& f : all) {
    test::HeadlessApp h;
    const fs::path top = fs::current_path();
    Enter(top / "screen", f);
    Interactive(h, f, ReportRun, "1");
    const std::string lpt1 = ReadFile("LPT1");
    CfgSlots cfg;
    LoadConfigText(f.cfg, cfg);
    const std::string csv = ReadFile(cfg[7]);
    const std::string usage = ReadFile("TMXUSE.DAT");
    ASSERT_GT(lpt1.size(), 1000u);
    ASSERT_FALSE(usage.empty());

    for (const char* to : {"LPT1", "REPORT.TXT"}) {
      Enter(top / (std::string("batch-") + to), f);
      WriteFile("REPORT.TXT", "earlier output\r\n");
      test::ModeResult r =
          RunMode({"--report", "--config", f.name.c_str(), "--to", to});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(ReadFile(to), lpt1) << to;
      EXPECT_EQ(ReadFile(cfg[7]), csv);
      EXPECT_EQ(ReadFile("TMXUSE.DAT"), usage);
      // Nothing but the outputs is written.
      EXPECT_EQ(ReadFile(f.name + ".CFG"), f.cfg);
      EXPECT_EQ(ReadFile(cfg[1]), f.log);
      EXPECT_EQ(ReadFile(std::string(to) == "LPT1" ? "LPT2" : "LPT1"),
                std::string(to) == "LPT1" ? "" : "earlier output\r\n");
    }
    fs::current_path(top);
  }
}

// --html with --report writes the HTML file in the same run, the printout,
// export and TMXUSE.DAT unchanged; --html alone writes the same files and
// prints nothing.
TEST(BatchRun, HtmlComesWithTheReportOrAloneWithoutItsPrintout) {
  const fs::path top = fs::current_path();
  const Files f = Demo();
  Enter(top / "plain", f);
  ASSERT_EQ(RunMode({"--report", "--config", "DEMO"}).status, 0);
  const std::string lpt1 = ReadFile("LPT1");
  const std::string csv = ReadFile("DEMO.CSV");
  const std::string usage = ReadFile("TMXUSE.DAT");

  Enter(top / "both", f);
  test::ModeResult r =
      RunMode({"--report", "--config", "DEMO", "--html", "r.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile("LPT1"), lpt1);
  EXPECT_EQ(ReadFile("DEMO.CSV"), csv);
  EXPECT_EQ(ReadFile("TMXUSE.DAT"), usage);
  const std::string html = ReadFile("r.html");
  EXPECT_NE(html.find("<th scope=\"row\">TOTAL HOURS IN USE</th><td>0092:39"),
            std::string::npos);

  Enter(top / "alone", f);
  r = RunMode({"--html", "r.html", "--config", "DEMO"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(ReadFile("r.html"), html);
  EXPECT_EQ(ReadFile("DEMO.CSV"), csv);
  EXPECT_EQ(ReadFile("TMXUSE.DAT"), usage);
  EXPECT_EQ(ReadFile("LPT1"), "earlier output\r\n");  // nothing printed

  // An HTML file over the log or the configuration is refused before
  // anything is written.
  for (const char* kept : {"DEMO.LOG", "DEMO.CFG"}) {
    Enter(top / (std::string("refused-") + kept), f);
    r = RunMode({"--html", kept, "--config", "DEMO"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("tmxreport: HTML REPORT NOT WRITTEN: ") +
                         kept + " IS THE SAME FILE AS " + kept + "\n");
    EXPECT_FALSE(fs::exists("DEMO.CSV"));
    EXPECT_FALSE(fs::exists("TMXUSE.DAT"));
    EXPECT_EQ(ReadFile("DEMO.LOG"), f.log);
    EXPECT_EQ(ReadFile("DEMO.CFG"), f.cfg);
  }
  fs::current_path(top);
}

// What a killed earlier report left beside TMXUSE.DAT and the export goes;
// nothing else does, nor what another run is writing.
TEST(BatchRun, ReportClearsTheLeftoversOfAKilledReport) {
  const fs::path top = fs::current_path();
  const Files f = Small("CATEGORY/DATES", "Monthly");
  Enter(top / "leftovers", f);
  CfgSlots cfg;
  LoadConfigText(f.cfg, cfg);
  const std::string csv = cfg[7];
  for (const std::string& name : std::vector<std::string>{
           "TMXUSE.DAT.tmp-abc123", csv + ".tmp-abc123",
           "TMXUSE.DAT.tmp-HELD00", "T.CFG.tmp-abc123", "OTHER.tmp-abc123"})
    WriteFile(name, "left\r\n");
  int held = ::open("TMXUSE.DAT.tmp-HELD00", O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  EXPECT_EQ(RunMode({"--report", "--config", "T"}).status, 0);
  EXPECT_FALSE(fs::exists("TMXUSE.DAT.tmp-abc123"));
  EXPECT_FALSE(fs::exists(csv + ".tmp-abc123"));
  EXPECT_TRUE(fs::exists("TMXUSE.DAT.tmp-HELD00"));
  EXPECT_TRUE(fs::exists("T.CFG.tmp-abc123"));  // not the report's to touch
  EXPECT_TRUE(fs::exists("OTHER.tmp-abc123"));
  ::close(held);
  fs::current_path(top);
}

// A printer note the run cannot use (not one of this program's) is said at
// the start and found again when the printout is appended: said once, and
// the printout that was written is no failure of the run.
TEST(BatchRun, APrinterNoteLeftAloneIsSaidOnce) {
  const fs::path top = fs::current_path();
  const Files f = Small("CATEGORY/DATES", "Monthly");
  for (const char* mode : {"--report", "--detail"}) {
    Enter(top / (std::string("note") + mode), f);
    WriteFile("LPT1.print-pending", "not a note\n");
    const test::ModeResult r = RunMode({mode, "--config", "T"});
    const std::string line =
        "tmxreport: FILE LPT1.print-pending IS NOT A NOTE OF THIS PROGRAM: "
        "LEFT ALONE.\n";
    EXPECT_EQ(r.err, line) << mode;
    EXPECT_EQ(r.status, 0) << mode;
    EXPECT_NE(ReadFile("LPT1").find("earlier output\r\n"), std::string::npos);
    EXPECT_GT(ReadFile("LPT1").size(), std::string("earlier output\r\n").size())
        << mode;
  }
  fs::current_path(top);
}

// The command-line runs are given no screen at all (RunBatch takes none):
// their files and printer bytes are still those of the menu's run to a
// printer, with one reading thread and with several.
BatchSetup SetupOf(const Files& f, int threads) {
  BatchSetup setup;
  setup.configName = f.name;
  setup.scanThreads = threads;
  LoadConfig(f.name, setup.cfg);
  return setup;
}

TEST(BatchRun, TheReportAndTheHtmlWriteEveryFileAsTheMenuRunDoes) {
  const fs::path top = fs::current_path();
  const Files f = Demo();
  Enter(top / "menu", f);
  {
    test::HeadlessApp h;
    fs::current_path(top / "menu");
    Interactive(h, f, ReportRun, "1");
  }
  fs::current_path(top / "menu");
  const std::string lpt1 = ReadFile("LPT1");
  const std::string usage = ReadFile("TMXUSE.DAT");
  Enter(top / "batch", f);
  BatchSetup setup = SetupOf(f, 1);
  setup.htmlFile = "R.HTML";
  std::string messages;
  EXPECT_EQ(RunBatch(setup, BatchRun::Report, "LPT1", messages), 0) << messages;
  EXPECT_EQ(messages, "");
  EXPECT_EQ(ReadFile("LPT1"), lpt1);
  EXPECT_EQ(ReadFile("TMXUSE.DAT"), usage);
  EXPECT_NE(ReadFile("R.HTML").find("TOTAL HOURS IN USE"), std::string::npos);
  fs::current_path(top);
}

TEST(BatchRun, TheListingsAreTheMenuRunsAtOneAndManyThreads) {
  const fs::path top = fs::current_path();
  const Files f = Small("CATEGORY/DATES", "Monthly");
  for (int threads : {1, 4}) {
    const std::string name = "menu" + std::to_string(threads);
    Enter(top / name, f);
    {
      test::HeadlessApp h;
      h.app.scanThreads = threads;
      fs::current_path(top / name);
      Interactive(h, f, DetailRun, "2");
    }
    fs::current_path(top / name);
    const std::string lpt2 = ReadFile("LPT2");
    ASSERT_NE(lpt2.find("Looking for: "), std::string::npos);
    Enter(top / ("batch" + std::to_string(threads)), f);
    BatchSetup setup = SetupOf(f, threads);
    std::string messages;
    EXPECT_EQ(RunBatch(setup, BatchRun::Detail, "LPT2", messages), 0)
        << messages;
    EXPECT_EQ(ReadFile("LPT2"), lpt2) << threads;
  }
  fs::current_path(top);
}

TEST(BatchRun, DetailIsByteForByteTheInteractiveListingsToAPrinter) {
  const std::vector<Files> all = {Small("CATEGORY/DATES", "Monthly"), Demo()};
  for (const Files& f : all) {
    test::HeadlessApp h;
    const fs::path top = fs::current_path();
    Enter(top / "screen", f);
    Interactive(h, f, DetailRun, "2");
    const std::string lpt2 = ReadFile("LPT2");
    ASSERT_NE(lpt2.find("Looking for: "), std::string::npos);

    Enter(top / "batch", f);
    test::ModeResult r =
        RunMode({"--detail", "--config", f.name.c_str(), "--to", "LPT2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile("LPT2"), lpt2);
    EXPECT_EQ(ReadFile("LPT1"), "earlier output\r\n");
    EXPECT_EQ(ReadFile(f.name + ".CFG"), f.cfg);
    fs::current_path(top);
  }
}

TEST(BatchRun, FailuresAreOneLineOnStderrWithStatusOneAndNothingPrinted) {
  test::TempDir dir;
  const Files f = Small("CATEGORY/DATES", "Monthly");
  struct Case {
    const char* what;
    std::vector<const char*> args;
    std::string log;  // empty: no log file
    const char* err;
  };
  const Case cases[] = {
      {"empty log",
       {"--report", "--config", "T"},
       std::string(17, 'x'),
       "tmxreport: FILE T.LOG IS EMPTY\n"},
      {"no log",
       {"--report", "--config", "T"},
       "",
       "tmxreport: FILE T.LOG CANNOT BE OPENED: NO SUCH FILE OR DIRECTORY\n"},
      {"detail, empty log",
       {"--detail", "--config", "T"},
       "x",
       "tmxreport: FILE T.LOG IS EMPTY\n"},
      {"detail, printer file is the log",
       {"--detail", "--config", "T", "--to", "T.LOG"},
       kLog,
       "tmxreport: PRINTER OUTPUT NOT WRITTEN: T.LOG IS THE SAME FILE AS T.LOG\n"},
      {"detail, printer file is the configuration",
       {"--detail", "--config", "T", "--to", "./T.CFG"},
       kLog,
       "tmxreport: PRINTER OUTPUT NOT WRITTEN: ./T.CFG IS THE SAME FILE AS T.CFG\n"},
      {"detail, printer file cannot be made",
       {"--detail", "--config", "T", "--to", "no/such/dir/R"},
       kLog,
       "tmxreport: PRINTER OUTPUT NOT WRITTEN: no/such/dir/R: NO SUCH FILE OR DIRECTORY\n"},
      {"no configuration",
       {"--report", "--config", "NONE"},
       kLog,
       "tmxreport: FILE NONE.CFG CANNOT BE READ: NO SUCH FILE OR DIRECTORY\n"},
  };
  for (const Case& c : cases) {
    fs::remove_all("run");
    fs::create_directory("run");
    fs::current_path("run");
    WriteFile("T.CFG", f.cfg);
    if (!c.log.empty()) WriteFile("T.LOG", c.log);
    test::ModeResult r = RunMode(c.args);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_FALSE(fs::exists("T.CSV")) << c.what;
    EXPECT_FALSE(fs::exists("TMXUSE.DAT")) << c.what;
    EXPECT_FALSE(fs::exists("no")) << c.what;
    EXPECT_EQ(ReadFile("T.CFG"), f.cfg) << c.what;
    if (!c.log.empty()) {
      EXPECT_EQ(ReadFile("T.LOG"), c.log) << c.what;
    }
    fs::current_path("..");
  }
}

// As from the menu: a printer that is refused or cannot be made costs the
// printout, said in one line, and the report still writes its export and
// TMXUSE.DAT.
TEST(BatchRun, AReportWhosePrinterIsRefusedStillWritesItsExportAndUsageFile) {
  test::HeadlessApp h;
  const fs::path top = fs::current_path();
  const Files f = Small("CATEGORY/DATES", "Monthly");
  struct Case {
    const char* to;
    const char* err;
  };
  const Case cases[] = {
      {"T.LOG",
       "tmxreport: PRINTER OUTPUT NOT WRITTEN: T.LOG IS THE SAME FILE AS T.LOG\n"},
      {"./T.CFG",
       "tmxreport: PRINTER OUTPUT NOT WRITTEN: ./T.CFG IS THE SAME FILE AS T.CFG\n"},
      {"no/such/dir/R",
       "tmxreport: PRINTER OUTPUT NOT WRITTEN: no/such/dir/R: NO SUCH FILE OR "
       "DIRECTORY\n"},
  };
  // The run from the menu whose printer LPT1 is the log.
  Enter(top / "menu", f);
  fs::remove("LPT1");
  fs::create_symlink("T.LOG", "LPT1");
  h.app.configName = f.name;
  LoadConfig(f.name, h.app.cfg);
  // It ends waiting for a key under its one line.
  EXPECT_FALSE(test::RunWithKeys(h, "1", ReportRun));
  const std::string said =
      "PRINTER OUTPUT NOT WRITTEN: LPT1 IS THE SAME FILE AS T.LOG";
  EXPECT_EQ(RowText(h.app.screen, 1, 1, static_cast<int>(said.size())), said)
      << test::Dump(h.app.screen);
  CloseReportOutput(h.app.output);
  const std::string usage = ReadFile("TMXUSE.DAT");
  const std::string csv = ReadFile("T.CSV");
  ASSERT_FALSE(usage.empty());
  ASSERT_FALSE(csv.empty());
  EXPECT_EQ(ReadFile("T.LOG"), kLog);
  for (const Case& c : cases) {
    Enter(top / "batch", f);
    fs::remove_all("no");
    fs::remove("TMXUSE.DAT");
    fs::remove("T.CSV");
    test::ModeResult r = RunMode({"--report", "--config", "T", "--to", c.to});
    EXPECT_EQ(r.status, 1) << c.to;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(ReadFile("TMXUSE.DAT"), usage) << c.to;
    EXPECT_EQ(ReadFile("T.CSV"), csv) << c.to;
    EXPECT_EQ(ReadFile("T.LOG"), kLog) << c.to;
    EXPECT_EQ(ReadFile("T.CFG"), f.cfg) << c.to;
    EXPECT_FALSE(fs::exists("no")) << c.to;
    EXPECT_EQ(ReadFile("LPT1"), "earlier output\r\n") << c.to;
  }
  fs::current_path(top);
}

// Two outputs of one run named as one file: the second is refused in one
// line, so the HTML report or the export never replaces a printer file
// with every printout it held, and a printout appended to the export or
// TMXUSE.DAT is not lost with their replacement.
TEST(BatchRun, AFileAnotherOutputOfTheRunTookIsRefusedAndKeepsWhatItHeld) {
  const fs::path top = fs::current_path();
  const Files f = Small("CATEGORY/DATES", "Monthly");
  Enter(top / "clean", f);
  ASSERT_EQ(RunMode({"--report", "--config", "T"}).status, 0);
  const std::string usage = ReadFile("TMXUSE.DAT");
  const std::string printout = ReadFile("LPT1").substr(16);
  ASSERT_FALSE(printout.empty());
  struct Case {
    std::vector<const char*> args;
    const char* file;  // what it held before the run: kept, or appended to
    const char* err;
  };
  const Case cases[] = {
      {{"--html", "LPT1"},
       "LPT1",
       "tmxreport: HTML REPORT NOT WRITTEN: LPT1 IS THE SAME FILE AS LPT1\n"},
      {{"--to", "T.CSV"},
       "T.CSV",
       "tmxreport: EXPORT NOT WRITTEN: T.CSV IS THE SAME FILE AS T.CSV\n"},
      {{"--to", "./TMXUSE.DAT"},
       "TMXUSE.DAT",
       "tmxreport: USAGE FILE NOT WRITTEN: TMXUSE.DAT IS THE SAME FILE AS "
       "./TMXUSE.DAT\n"},
  };
  for (const Case& c : cases) {
    Enter(top / c.file, f);
    WriteFile(c.file, "earlier output\r\n");
    std::vector<const char*> args = {"--report", "--config", "T"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const test::ModeResult r = RunMode(args);
    EXPECT_EQ(r.status, 1) << c.file;
    EXPECT_EQ(r.err, c.err) << c.file;
    const std::string held = ReadFile(c.file);
    EXPECT_EQ(held.substr(0, 16), "earlier output\r\n") << c.file;
    EXPECT_GT(held.size(), 16u) << c.file;  // the printout went in
  }
  // An HTML report named as the usage file: the usage file stays whole.
  Enter(top / "usage", f);
  const test::ModeResult r =
      RunMode({"--report", "--config", "T", "--html", "TMXUSE.DAT"});
  EXPECT_EQ(
      r.err,
      "tmxreport: HTML REPORT NOT WRITTEN: TMXUSE.DAT IS THE SAME FILE AS "
      "TMXUSE.DAT\n");
  EXPECT_EQ(ReadFile("TMXUSE.DAT"), usage);
  EXPECT_EQ(ReadFile("LPT1"), "earlier output\r\n" + printout);
  fs::current_path(top);
}

// A search string written into the file by hand longer than the form's 20
// characters is cut to 20, as the DETAIL form cuts it, so the printout is
// the one of the form's run.
TEST(BatchRun, DetailCutsALongHandMadeSearchStringAsTheFormDoes) {
  test::HeadlessApp h;
  const fs::path top = fs::current_path();
  Files f = Small("CATEGORY/DATES", "Monthly");
  CfgSlots cfg;
  LoadConfigText(f.cfg, cfg);
  // Its first 20 characters are in a record; the whole string is in none.
  cfg[551] = "0812000145  WP REPORT.DOC AND MORE";
  cfg[552] = "";
  cfg[553] = "LS -L " + std::string(30, ' ') + "X";  // blanks at the cut
  f.cfg = ConfigText(cfg);
  Enter(top / "form", f);
  Interactive(h, f, DetailReport, "<home>2");
  const std::string lpt2 = ReadFile("LPT2");
  ASSERT_NE(lpt2.find("Looking for: 0812000145  WP REPOR\r\n"),
            std::string::npos)
      << lpt2;
  ASSERT_NE(lpt2.find("Looking for: LS -L\r\n"), std::string::npos) << lpt2;
  ASSERT_NE(lpt2.find("WP REPORT.DOC"), std::string::npos) << lpt2;

  Enter(top / "batch", f);
  test::ModeResult r = RunMode({"--detail", "--config", "T", "--to", "LPT2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("LPT2"), lpt2);
  EXPECT_EQ(ReadFile("T.CFG"), f.cfg);  // cut for the run, not in the file
  fs::current_path(top);
}

TEST(BatchRun, AMessageLongerThanTheScreenIsStillOneLine) {
  test::TempDir dir;
  const std::string log =
      std::string(70, 'L') + ".LOG";  // the message wraps on the screen
  SaveConfig("T", test::MarchConfig({{1, log}}));
  WriteFile(log, "short\r\n");
  test::ModeResult r = RunMode({"--report", "--config", "T"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tmxreport: FILE " + log + " IS EMPTY\n");
}

TEST(BatchRun, APrinterFileOnAFullDiskIsAFailure) {
  test::TempDir dir;
  const Files f = Small("CATEGORY/DATES", "Monthly");
  WriteFile("T.CFG", f.cfg);
  WriteFile("T.LOG", kLog);
  for (const char* mode : {"--report", "--detail"}) {
    test::ModeResult r = RunMode({mode, "--config", "T", "--to", "/dev/full"});
    EXPECT_EQ(r.status, 1) << mode;
    // The run's own message, as the interactive run shows it.
    EXPECT_EQ(
        r.err,
        "tmxreport: PRINTER OUTPUT NOT WRITTEN: /dev/full: NO SPACE LEFT ON DEVICE\n");
  }
}

// The check made before the run creates no file of its own and removes
// none it did not make: a printer name that is a symlink to a file still to
// be made stays the symlink, and the run writes through it.
// A printer file is made under its own name only: a link to a file still to
// be made (one planted in a shared directory, say) makes nothing, and is
// kept; a link to a file that is there is followed.
TEST(BatchRun, APrinterSymlinkToNoFileIsRefusedAndMakesNothing) {
  test::TempDir dir;
  const Files f = Small("CATEGORY/DATES", "Monthly");
  WriteFile("T.CFG", f.cfg);
  WriteFile("T.LOG", kLog);
  fs::create_directory("spool");
  fs::create_symlink("spool/out.txt", "PRN");
  ASSERT_EQ(RunMode({"--report", "--config", "T", "--to", "PLAIN"}).status, 0);
  for (const char* mode : {"--report", "--detail"}) {
    test::ModeResult r = RunMode({mode, "--config", "T", "--to", "PRN"});
    EXPECT_EQ(r.status, 1) << mode;
    EXPECT_EQ(
        r.err,
        "tmxreport: PRINTER OUTPUT NOT WRITTEN: PRN IS A LINK TO NO FILE\n")
        << mode;
    EXPECT_TRUE(fs::is_symlink("PRN")) << mode;
    EXPECT_FALSE(fs::exists("spool/out.txt")) << mode;
  }
  WriteFile("spool/out.txt", "EARLIER\r\n");
  test::ModeResult r = RunMode({"--report", "--config", "T", "--to", "PRN"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("spool/out.txt"), "EARLIER\r\n" + ReadFile("PLAIN"));
}

TEST(BatchRun, ALogThatIsNotARegularFileIsRefusedAtOnce) {
  test::TempDir dir;
  const Files f = Small("CATEGORY/DATES", "Monthly");
  WriteFile("T.CFG", f.cfg);
  ASSERT_EQ(::mkfifo("T.LOG", 0600), 0);  // nobody writes it: a read would wait
  for (const char* mode : {"--report", "--detail"}) {
    test::ModeResult r = RunMode({mode, "--config", "T"});
    EXPECT_EQ(r.status, 1) << mode;
    EXPECT_EQ(r.err, "tmxreport: FILE T.LOG IS NOT A REGULAR FILE\n");
    EXPECT_FALSE(fs::exists("LPT1"));
  }
  fs::remove("T.LOG");
  fs::create_directory("T.LOG");
  EXPECT_EQ(RunMode({"--report", "--config", "T"}).err,
            "tmxreport: FILE T.LOG CANNOT BE OPENED: IS A DIRECTORY\n");
}

TEST(BatchRun, ARangeWithoutADayIsAFailureInEveryMode) {
  test::TempDir dir;
  SaveConfig("T", test::MarchConfig({{3, ""}, {551, "WP"}}));
  WriteFile("T.LOG", kLog);
  const std::string said =
      "NO ENDING DATE IS SET, SO THE RANGE HOLDS NO DAY (SEE SETTINGS).";
  for (const char* mode :
       {"--report", "--detail", "--explain", "--uncategorised"}) {
    test::ModeResult r = RunMode({mode, "--config", "T"});
    EXPECT_EQ(r.status, 1) << mode;
    EXPECT_EQ(r.out, "") << mode;
    EXPECT_EQ(r.err, "tmxreport: " + said + "\n") << mode;
  }
  EXPECT_FALSE(fs::exists("LPT1"));
  EXPECT_FALSE(fs::exists("T.CSV"));
}

TEST(BatchRun, AnEmptyLogFileSettingReadsTmxlogsLogInEveryMode) {
  test::TempDir dir;
  const std::string data = (fs::current_path() / "data").string();
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  fs::create_directories(data + "/tmxlog");
  const std::string log = data + "/tmxlog/ACTIVITY.LOG";
  WriteFile(log, kLog);
  SaveConfig("T", test::MarchConfig({{1, ""}, {51, "WORDPROC"}, {52, "WP"}}));
  test::ModeResult r = RunMode({"--uncategorised", "--config", "T"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            "Uncategorised time from 03-01-91 to 03-31-91 in " + log +
                ": 0000:46 in 3 runs");
  r = RunMode({"--report", "--config", "T", "--to", log.c_str()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tmxreport: PRINTER OUTPUT NOT WRITTEN: " + log +
                       " IS THE SAME FILE AS " + log + "\n");
  EXPECT_EQ(ReadFile(log), kLog);
  EXPECT_EQ(RunMode({"--report", "--config", "T"}).status, 0);
  EXPECT_NE(ReadFile("LPT1").find("LOG FILE NAME: " + log), std::string::npos);
  if (old) {
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

TEST(BatchRun, DetailWithoutSearchStringsSaysSo) {
  test::TempDir dir;
  CfgSlots cfg = test::MarchConfig({});
  SaveConfig("T", cfg);
  WriteFile("T.LOG", kLog);
  test::ModeResult r = RunMode({"--detail", "--config", "T"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err,
      "tmxreport: no detail search strings are set (slots 551-570): nothing to list\n");
  EXPECT_FALSE(fs::exists("LPT1"));
}

}  // namespace
}  // namespace tmx
