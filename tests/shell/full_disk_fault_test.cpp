// Output files written into a full file system: a file size limit makes
// every write past it fail, as a full disk does. The export, "TMXUSE.DAT", a
// printer file and the configuration are tried; the run goes on, the files
// from before stay whole, nothing is left half written, and once there is
// room again the same steps write them.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config_slots.h"
#include "detail/detail_run.h"
#include "purge/purge_log.h"
#include "report/report_run.h"
#include "settings/settings_screen.h"
#include "shell/main_menu.h"
#include "support/test_support.h"
#include "ui/screen_dump.h"

namespace tmx {
namespace {

using test::Dump;
using test::HeadlessApp;
using test::ReadFile;
using test::WriteFile;

// No regular file can grow past `bytes` while this lives.
class DiskFull {
 public:
  explicit DiskFull(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit r = old_;
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  ~DiskFull() { setrlimit(RLIMIT_FSIZE, &old_); }

 private:
  rlimit old_{};
};

const char* kLog =
    "9103150800\r\n"
    "9103150812000145  WP REPORT.DOC\r\n"
    "9103160805\r\n"
    "9103160810003000  LS -L\r\n";

std::string ConfigLines(const std::string& logName) {
  std::string text =
      logName +
      "\r\n03-01-91\r\n03-31-91\r\n150\r\n 60\r\n0.085\r\n"
      "T.CSV\r\nCommas\r\nCATEGORY/DATES\r\nSeconds\r\nMonthly\r\nYes\r\n";
  for (int k = 13; k <= 650; ++k) text += "\r\n";
  return text;
}

bool LeftOvers() {
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    if (e.path().filename().string().find(".tmp-") != std::string::npos)
      return true;
  }
  return false;
}

// The REPORT feature on its keys; false when it waited for one it lacked.
bool Report(HeadlessApp& h, const std::string& keys) {
  return test::RunWithKeys(h, keys, ReportRun);
}

TEST(FullDisk, ReportOutputsKeepTheirOldFilesAndTheRunGoesOn) {
  struct Case {
    const char* keys;  // the destination
    const char* device;
    const char* prompts;  // a key for every prompt of the run
    std::vector<std::string> warnings;
  };
  // The scan polls once per record; spare polls are skipped by the prompts.
  const std::string polls = "<poll><poll><poll><poll><poll><poll>";
  const std::string usage =
      "USAGE FILE NOT WRITTEN: TMXUSE.DAT: FILE TOO LARGE";
  const std::string exported = "EXPORT NOT WRITTEN: T.CSV: FILE TOO LARGE";
  const std::string printer =
      "PRINTER OUTPUT NOT WRITTEN: LPT1: FILE TOO LARGE";
  for (const Case& c : {Case{"S", "CON", "   ", {usage, exported}},
                        Case{"1", "LPT1", "", {usage, exported, printer}}}) {
    HeadlessApp h;
    LoadConfigText(ConfigLines("T.LOG"), h.app.cfg);
    WriteFile("TMXREPT.CFG", ConfigLines("T.LOG"));
    WriteFile("T.LOG", kLog);
    WriteFile("T.CSV", "OLD EXPORT\r\n");
    WriteFile("TMXUSE.DAT", "OLD USAGE\r\n");
    WriteFile("LPT1", "EARLIER\r\n");
    const bool onPrinter = std::string(c.device) == "LPT1";
    {
      DiskFull full(24);
      if (!onPrinter) {
        // On the screen the run is left at the summary's prompt.
        EXPECT_FALSE(Report(h, c.keys + polls + " "));
        EXPECT_NE(Dump(h.app.screen).find("TOTAL HOURS IN USE: 0000:31"),
                  std::string::npos)
            << Dump(h.app.screen);
        h.keys.keys.clear();
      }
      // To its end: every file that could not be written is said in one
      // line, before the main menu comes back.
      EXPECT_FALSE(Report(h, c.keys + polls + c.prompts)) << c.device;
      for (std::size_t i = 0; i < c.warnings.size(); ++i) {
        EXPECT_EQ(RowText(h.app.screen, static_cast<int>(i) + 1)
                      .substr(0, c.warnings[i].size()),
                  c.warnings[i])
            << c.device << Dump(h.app.screen);
      }
      EXPECT_EQ(RowText(h.app.screen, 25, 1, 29),
                "◄ PRESS ANY KEY TO CONTINUE ►");
    }
    EXPECT_EQ(ReadFile("T.CSV"), "OLD EXPORT\r\n") << c.device;
    EXPECT_EQ(ReadFile("TMXUSE.DAT"), "OLD USAGE\r\n") << c.device;
    EXPECT_EQ(ReadFile("TMXREPT.CFG"), ConfigLines("T.LOG"));
    EXPECT_FALSE(LeftOvers()) << c.device;
    if (onPrinter) {
      const std::string printed = ReadFile("LPT1");
      EXPECT_EQ(printed.substr(0, 9), "EARLIER\r\n");
      EXPECT_LE(printed.size(), 24u);  // what did not fit is missing, no more
    }

    // With room again the same run writes everything, and says nothing.
    h.keys.keys.clear();
    EXPECT_TRUE(Report(h, c.keys + polls + "    "))
        << c.device << Dump(h.app.screen);
    EXPECT_NE(ReadFile("T.CSV").find("Time:SECONDS"), std::string::npos)
        << c.device;
    EXPECT_NE(ReadFile("TMXUSE.DAT"), "OLD USAGE\r\n") << c.device;
    EXPECT_FALSE(LeftOvers());
  }
}

TEST(FullDisk, ASettingsSaveThatFailsKeepsTheOldConfiguration) {
  HeadlessApp h;
  WriteFile("TMXREPT.CFG", ConfigLines("OLD.LOG"));
  h.keys.Push(" S");
  h.keys.Push("NEW.LOG<esc>");
  {
    DiskFull full(100);
    try {
      RunProgram(h.app);
    } catch (const ScriptEnded&) {
    }
  }
  EXPECT_EQ(ReadFile("TMXREPT.CFG"), ConfigLines("OLD.LOG"));
  EXPECT_FALSE(LeftOvers());
  EXPECT_EQ(h.app.cfg[1], "NEW.LOG");  // the settings in memory go on
  // The lost save is said in one line before the main menu comes back.
  EXPECT_EQ(RowText(h.app.screen, 1, 1, 49),
            "SETTINGS NOT SAVED: FILE TMXREPT.CFG: FILE TOO LA")
      << Dump(h.app.screen);
  EXPECT_EQ(RowText(h.app.screen, 25, 1, 29), "◄ PRESS ANY KEY TO CONTINUE ►");

  // The next save, with room, writes what is in memory.
  h.keys.Push(" S<esc>");
  try {
    MainMenu(h.app);
  } catch (const ScriptEnded&) {
  }
  EXPECT_EQ(ReadFile("TMXREPT.CFG"), ConfigLines("NEW.LOG"));
}

ssize_t NoSpace(int, const void*, std::size_t) {
  errno = ENOSPC;
  return -1;
}

// The full disk through the program's file operations, which every writer
// goes through: each feature says in one line what it could not write, and
// the main menu comes back after a key.
TEST(FullDisk, EveryFeatureSaysWhatItCouldNotWrite) {
  struct Case {
    const char* name;
    void (*feature)(App&);
    std::string keys;
    int row;  // of the first line
    std::vector<std::string> lines;
  };
  const std::string polls = "<poll><poll><poll><poll><poll><poll>";
  const std::string full = "NO SPACE LEFT ON DEVICE";
  const std::vector<Case> cases = {
      {"settings",
       SettingsScreen,
       "<esc>",
       1,
       {"SETTINGS NOT SAVED: FILE TMXREPT.CFG: " + full}},
      {"report",
       ReportRun,
       "1" + polls,
       1,
       {"USAGE FILE NOT WRITTEN: TMXUSE.DAT: " + full,
        "EXPORT NOT WRITTEN: T.CSV: " + full,
        "PRINTER OUTPUT NOT WRITTEN: LPT1: " + full}},
      {"detail",
       DetailRun,
       "1" + polls,
       1,
       {"PRINTER OUTPUT NOT WRITTEN: LPT1: " + full}},
      {"purge",
       PurgeLog,
       "010191<enter>OLD.LOG<enter>" + polls,
       4,
       {"CANNOT BE WRITTEN: " + full,
        "NOTHING PURGED: THE LOG FILE IS UNCHANGED."}},
  };
  for (const Case& c : cases) {
    HeadlessApp h;
    LoadConfigText(ConfigLines("T.LOG"), h.app.cfg);
    h.app.cfg[SearchSlot(1)] = "WP";
    WriteFile("TMXREPT.CFG", ConfigLines("T.LOG"));
    WriteFile("T.LOG", kLog);
    h.app.files.write = NoSpace;
    EXPECT_FALSE(test::RunWithKeys(h, c.keys, c.feature))
        << c.name << ": no key wait";
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      const std::string row =
          RowText(h.app.screen, c.row + static_cast<int>(i));
      EXPECT_NE(row.find(c.lines[i]), std::string::npos)
          << c.name << Dump(h.app.screen);
    }
    EXPECT_EQ(RowText(h.app.screen, 25, 1, 29), "◄ PRESS ANY KEY TO CONTINUE ►")
        << c.name;
    EXPECT_EQ(ReadFile("T.LOG"), kLog) << c.name;
    EXPECT_EQ(ReadFile("TMXREPT.CFG"), ConfigLines("T.LOG")) << c.name;
    EXPECT_FALSE(LeftOvers()) << c.name;
  }
}

}  // namespace
}  // namespace tmx
