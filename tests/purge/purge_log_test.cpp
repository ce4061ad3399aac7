#include "purge/purge_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "logdata/user_paths.h"
#include "support/test_support.h"
#include "ui/screen_backend.h"
#include "ui/screen_dump.h"

namespace tmx {
namespace {

namespace fs = std::filesystem;
using test::Dump;
using test::HeadlessApp;
using test::ReadFile;
using test::WriteFile;
using namespace std::string_literals;

// One poll per line of the log finds no key.
std::string Polls(int lines) {
  std::string out;
  for (int i = 0; i < lines; ++i) out += "<poll>";
  return out;
}

// Runs PURGE on the keys; true when it returned rather than waiting for a
// key the script lacked.
bool Purge(HeadlessApp& h, const std::string& keys,
           const PurgeFileOps& ops = {}) {
  h.keys.Push(keys);
  try {
    PurgeLog(h.app, ops);
    return true;
  } catch (const ScriptEnded&) {
    return false;
  }
}

// A whole purge: date, file, the copy of `lines` lines, the closing key.
bool PurgeBefore(HeadlessApp& h, const std::string& date,
                 const std::string& file, int lines) {
  return Purge(h, date + "<enter>" + file + "<enter>" + Polls(lines) + "x");
}

HeadlessApp& WithLog(HeadlessApp& h, const std::string& log) {
  h.app.cfg[1] = "T.LOG";
  WriteFile("T.LOG", log);
  return h;
}

TEST(PurgeLog, MovesTheRecordsBeforeTheDateAndKeepsTheRest) {
  HeadlessApp h;
  WithLog(h,
          "9012300800\r\n"
          "9012310900000100  WP A\r\n"
          "9101010800\r\n"
          "9101020900000100  WP B\r\n");
  // The file name keeps the case it was typed in.
  ASSERT_TRUE(PurgeBefore(h, "010191", "old.log", 4)) << Dump(h.app.screen);
  EXPECT_FALSE(fs::exists("OLD.LOG"));
  EXPECT_EQ(ReadFile("old.log"), "9012300800\r\n9012310900000100  WP A\r\n");
  EXPECT_EQ(ReadFile("T.LOG"), "9101010800\r\n9101020900000100  WP B\r\n");
  EXPECT_FALSE(fs::exists("TEMP.DAT"));
  const Screen& s = h.app.screen;
  EXPECT_EQ(RowText(s, 1, 1, 36), "MOVING ALL RECORDS BEFORE 01-01-91  ")
      << Dump(s);
  EXPECT_EQ(RowText(s, 2, 1, 62),
            "TO THE FILE old.log                      72/72            100%");
  EXPECT_EQ(RowAttrs(s, 2, 42, 46), "BBBBB");
  EXPECT_EQ(RowText(s, 3), std::string(80, ' '));
  EXPECT_EQ(RowText(s, 25, 1, 29), "◄ PRESS ANY KEY TO CONTINUE ►");
  EXPECT_TRUE(h.keys.keys.empty());
}

// The purge date 1 -01-91 (a blank in its month) gives the cut-off text
// "911 01": every record of January to September 1991 and before moves, and
// the announcement says where the cut is. A year from 2000 on keeps the
// rule after 1999.
TEST(PurgeLog, ADateWithABlankInItsMonthCutsWhereItsTextDoes) {
  HeadlessApp h;
  WithLog(h,
          "9012310800\r\n"
          "9101150800\r\n"
          "9109300800\r\n"
          "9110010800\r\n"
          "0501010800\r\n");
  ASSERT_TRUE(PurgeBefore(h, "1 0191", "old.log", 5)) << Dump(h.app.screen);
  EXPECT_EQ(ReadFile("old.log"), "9012310800\r\n9101150800\r\n9109300800\r\n");
  EXPECT_EQ(ReadFile("T.LOG"), "9110010800\r\n0501010800\r\n");
  const Screen& s = h.app.screen;
  EXPECT_EQ(RowText(s, 1, 1, 34), "MOVING ALL RECORDS BEFORE 1 -01-91")
      << Dump(s);
  EXPECT_EQ(RowText(s, 3, 1, 60),
            "THE DATE IS INCOMPLETE: MOVING THE RECORDS BEFORE 10-01-91  ");

  HeadlessApp later;
  WithLog(later, "9912310800\r\n0509300800\r\n0510010800\r\n");
  ASSERT_TRUE(PurgeBefore(later, "1 0105", "old2.log", 3))
      << Dump(later.app.screen);
  EXPECT_EQ(ReadFile("old2.log"), "9912310800\r\n0509300800\r\n");
  EXPECT_EQ(ReadFile("T.LOG"), "0510010800\r\n");
}

// The copy waits for no key, so the lines that say what it does are sent to
// the display before it starts.
TEST(PurgeLog, TheLinesBeforeTheCopyReachTheDisplayFirst) {
  HeadlessApp h;
  WithLog(h, "9012310900000100  WP A\r\n9101020900000100  WP B\r\n");
  ASSERT_TRUE(PurgeBefore(h, "010191", "old.log", 2)) << Dump(h.app.screen);
  ASSERT_EQ(h.keys.presented.size(), 1u);
  Screen shown;
  shown.cells = h.keys.presented[0];
  EXPECT_EQ(RowText(shown, 1, 1, 36), "MOVING ALL RECORDS BEFORE 01-01-91  ")
      << Dump(shown);
  EXPECT_EQ(RowText(shown, 2, 1, 20), "TO THE FILE old.log ");
  EXPECT_EQ(RowText(shown, 2, 42, 62),
            std::string(21, ' '));  // no progress yet
}

struct CopyCase {
  const char* name;
  const char* date;  // as typed
  std::string log;
  std::string purged;
  std::string kept;
};

TEST(PurgeLog, WhereEachLineGoesAndHowItIsWritten) {
  const CopyCase cases[] = {
      {"cut-off day stays", "010191", "9012310800\r\n9101010800\r\n",
       "9012310800\r\n", "9101010800\r\n"},
      {"upper case, trailing blanks and NULs removed", "010191",
       "9012301000000100  wp a.doc   \r\n9101011000000100  vi b \0\0 \r\n"s,
       "9012301000000100  WP A.DOC\r\n", "9101011000000100  VI B\r\n"},
      {"a comma or a quote does not cut the line", "010191",
       "9012301000000100  COPY A,B\r\n9012301000000100  \"X,Y\r\n9101011000000100  X\r\n",
       "9012301000000100  COPY A,B\r\n9012301000000100  \"X,Y\r\n",
       "9101011000000100  X\r\n"},
      {"short lines follow the line before", "010191",
       "9012300800\r\nAB\r\n9101010800\r\n\r\nWXYZ\r\n9012310800\n12345\n",
       "9012300800\r\nAB\r\n9012310800\r\n12345\r\n",
       "9101010800\r\n\r\nWXYZ\r\n"},
      {"lines before the first dated line stay", "010191",
       "HDR\r\n\r\n9012300800\r\n", "9012300800\r\n", "HDR\r\n\r\n"},
      {"a line without a six-digit date stays", "010191",
       "  90123008\r\nABCDEF\r\n9012300800\r\n", "9012300800\r\n",
       "  90123008\r\nABCDEF\r\n"},
      {"dates in order across 1999/2000", "010100",
       "9912310800\r\n0001010800\r\n2603150800\r\n", "9912310800\r\n",
       "0001010800\r\n2603150800\r\n"},
      {"a cut-off in the 2020s", "031526",
       "9912310800\r\n0001010800\r\n2603140800\r\n2603150800\r\n",
       "9912310800\r\n0001010800\r\n2603140800\r\n", "2603150800\r\n"},
      {"the untouched mask purges nothing", "",
       "9012301000000100  wp a  \r\n9101010800\r\n", "",
       "9012301000000100  WP A\r\n9101010800\r\n"},
      {"a date without its year purges nothing", "0101",
       "9012300800\r\n8001010800\r\n", "", "9012300800\r\n8001010800\r\n"},
      {"a year of one digit purges nothing", "01019", "8012300800\r\n", "",
       "8012300800\r\n"},
  };
  for (const CopyCase& c : cases) {
    HeadlessApp h;
    WithLog(h, c.log);
    int lines = 0;
    for (char ch : c.log) lines += ch == '\n';
    ASSERT_TRUE(PurgeBefore(h, c.date, "OLD.LOG", lines))
        << c.name << Dump(h.app.screen);
    EXPECT_EQ(ReadFile("OLD.LOG"), c.purged) << c.name;
    EXPECT_EQ(ReadFile("T.LOG"), c.kept) << c.name;
  }
}

TEST(PurgeLog, AnExistingPurgeFileIsAppendedTo) {
  HeadlessApp h;
  WithLog(h, "9012300800\r\n9101010800\r\n");
  WriteFile("OLD.LOG", "8801010800\r\n");
  ASSERT_TRUE(PurgeBefore(h, "010191", "OLD.LOG", 2));
  WithLog(h, "9101010800\r\n9102010800\r\n");
  ASSERT_TRUE(PurgeBefore(h, "020191", "OLD.LOG", 2));
  EXPECT_EQ(ReadFile("OLD.LOG"), "8801010800\r\n9012300800\r\n9101010800\r\n");
  EXPECT_EQ(ReadFile("T.LOG"), "9102010800\r\n");
}

TEST(PurgeLog, TheNewLogKeepsTheModeOfTheOld) {
  HeadlessApp h;
  WithLog(h, "9012300800\r\n9101010800\r\n");
  ASSERT_EQ(::chmod("T.LOG", 0640), 0);
  ASSERT_TRUE(PurgeBefore(h, "010191", "OLD.LOG", 2));
  struct stat st {};
  ASSERT_EQ(::stat("T.LOG", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(::stat("OLD.LOG", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u)
      << "the archive is no more readable than the log";
}

TEST(PurgeLog, APurgeThroughASymlinkReplacesTheFileItPointsTo) {
  HeadlessApp h;
  fs::create_directory("logs");
  WriteFile("logs/REAL.LOG", "9012300800\r\n9101010800\r\n");
  fs::create_symlink("logs/REAL.LOG", "T.LOG");
  h.app.cfg[1] = "T.LOG";
  ASSERT_TRUE(PurgeBefore(h, "010191", "OLD.LOG", 2));
  EXPECT_TRUE(fs::is_symlink("T.LOG"));
  EXPECT_EQ(ReadFile("logs/REAL.LOG"), "9101010800\r\n");
}

TEST(PurgeLog, ThePromptsStandOnRowTwoOverTheMainMenu) {
  HeadlessApp h;
  WithLog(h, "9012300800\r\n");
  ScreenWriter(h.app.screen, "MAIN MENU LEFT HERE", 10, 5, ColourNormal);
  ASSERT_FALSE(Purge(h, ""));
  const Screen& s = h.app.screen;
  EXPECT_EQ(RowText(s, 1, 1, 44),
            "» REMOVE ALL LOG RECORDS BEFORE WHAT DATE? «")
      << Dump(s);
  EXPECT_EQ(RowText(s, 1, 72, 78), " PURGE ");
  EXPECT_EQ(RowText(s, 2, 1, 9), "  -  -   ");
  EXPECT_EQ(RowAttrs(s, 2, 1, 8), "HHHHHHHH");
  EXPECT_EQ(RowText(s, 10, 5, 23), "MAIN MENU LEFT HERE");

  ASSERT_FALSE(Purge(h, "123190<enter>"));
  EXPECT_EQ(RowText(s, 1, 1, 41), "» MOVE THE PURGED RECORDS TO WHAT FILE? «")
      << Dump(s);
  EXPECT_EQ(RowText(s, 2, 1, 16), std::string(16, ' '));
  EXPECT_EQ(RowAttrs(s, 2, 1, 16), std::string(15, 'H') + "B");
}

TEST(PurgeLog, EscOnEachPromptAndTheOtherExitKeys) {
  HeadlessApp h;
  WithLog(h, "9012300800\r\n");
  // Esc on the date: back to the main menu, nothing touched.
  ASSERT_TRUE(Purge(h, "0101<esc>"));
  EXPECT_EQ(h.app.purge.date, "") << "only Enter keeps the date";
  // PgUp on the date asks again with the remembered date; Esc on the file
  // goes back to the date prompt.
  ASSERT_FALSE(Purge(h, "010191<pgup>"));
  EXPECT_EQ(RowText(h.app.screen, 2, 1, 8), "  -  -  ");
  ASSERT_FALSE(Purge(h, "010191<enter>ARCH<esc>"));
  EXPECT_EQ(RowText(h.app.screen, 1, 1, 44),
            "» REMOVE ALL LOG RECORDS BEFORE WHAT DATE? «");
  EXPECT_EQ(RowText(h.app.screen, 2, 1, 8), "01-01-91");
  // Another key on the file prompt asks for the file again, text kept.
  ASSERT_FALSE(Purge(h, "<enter><pgdn>"));
  EXPECT_EQ(RowText(h.app.screen, 2, 1, 15), "ARCH           ");
  ASSERT_TRUE(Purge(h, "<enter><esc><esc>"));
  EXPECT_EQ(ReadFile("T.LOG"), "9012300800\r\n");
  EXPECT_FALSE(fs::exists("ARCH"));
  EXPECT_FALSE(fs::exists("TEMP.DAT"));
}

TEST(PurgeLog, ASecondPurgeOffersTheAnswersOfTheFirst) {
  HeadlessApp h;
  WithLog(h, "9012300800\r\n");
  ASSERT_TRUE(PurgeBefore(h, "010191", "OLD.LOG", 1));
  ASSERT_FALSE(Purge(h, ""));
  EXPECT_EQ(RowText(h.app.screen, 2, 1, 8), "01-01-91");
  ASSERT_FALSE(Purge(h, "<enter>"));
  EXPECT_EQ(RowText(h.app.screen, 2, 1, 15), "OLD.LOG        ");
}

TEST(PurgeLog, ABlankFileNameTouchesNothing) {
  HeadlessApp h;
  WithLog(h, "9012300800\r\n");
  ASSERT_TRUE(Purge(h, "010191<enter><enter>x"));
  EXPECT_EQ(RowText(h.app.screen, 2, 1, 27),
            "TO THE FILE " + std::string(15, ' '));
  EXPECT_EQ(RowText(h.app.screen, 4), std::string(80, ' '));
  EXPECT_EQ(RowText(h.app.screen, 25, 1, 29), "◄ PRESS ANY KEY TO CONTINUE ►");
  EXPECT_EQ(ReadFile("T.LOG"), "9012300800\r\n");
  EXPECT_FALSE(fs::exists("TEMP.DAT"));
}

TEST(PurgeLog, EscDuringTheCopyLeavesEverythingAsItWas) {
  HeadlessApp h;
  const std::string log = "9012300800\r\n9012310800\r\n9101010800\r\n";
  WithLog(h, log);
  WriteFile("OLD.LOG", "EARLIER\r\n");
  // Esc at the third line: no key prompt, straight back to the main menu.
  ASSERT_TRUE(Purge(h, "010191<enter>OLD.LOG<enter><poll><poll><esc>"));
  EXPECT_TRUE(h.keys.keys.empty());
  EXPECT_EQ(ReadFile("T.LOG"), log);
  EXPECT_EQ(ReadFile("OLD.LOG"), "EARLIER\r\n");
  EXPECT_FALSE(fs::exists("TEMP.DAT"));
  // A purge file made by the stopped purge is gone again.
  ASSERT_TRUE(Purge(h, "<enter>NEW.LOG<enter><poll><esc>"));
  EXPECT_FALSE(fs::exists("NEW.LOG"));
  EXPECT_EQ(ReadFile("T.LOG"), log);
}

// Keeps the progress figures of row 2 at every poll of the copy.
struct ProgressRecorder : ScreenBackend {
  std::vector<int> waits;
  std::vector<std::string> rows;
  int ReadKey(const Screen& screen, bool wait) override {
    if (!wait) {
      rows.push_back(RowText(screen, 2, 42, 62));
      return 0;
    }
    if (waits.empty()) throw ScriptEnded{};
    int key = waits.front();
    waits.erase(waits.begin());
    return key;
  }
  void Beep() override {}
  std::int64_t Ticks() override { return 0; }
};

TEST(PurgeLog, ProgressReadsHalfWayAtHalfTheLogAndNeverDrops) {
  test::TempDir dir;
  App app;
  ProgressRecorder keys;
  app.screen.backend = &keys;
  app.cfg[1] = "T.LOG";
  std::string log;
  for (int i = 0; i < 100; ++i)
    log += "9012300800" + std::string(88, 'X') + "\r\n";
  WriteFile("T.LOG", log);
  ASSERT_EQ(log.size(), 10000u);
  for (int key : ParseKeys("010191<enter>OLD.LOG<enter>x"))
    keys.waits.push_back(key);
  PurgeLog(app);
  ASSERT_EQ(keys.rows.size(), 100u);
  // Poll k comes after line k is read and before it is counted.
  EXPECT_EQ(keys.rows[50], "5000/10000       50% ");
  EXPECT_EQ(RowText(app.screen, 2, 42, 62), "10000/10000      100%");
  int last = 0;
  for (size_t i = 1; i < keys.rows.size(); ++i) {
    int percent = std::stoi(keys.rows[i].substr(17));
    EXPECT_GE(percent, last) << i;
    last = percent;
  }
}

TEST(PurgeLog, TheProgressFiguresNeverRunIntoEachOther) {
  struct Case {
    std::int64_t count, length;
    const char* text;  // from column 42
  };
  for (Case c : {Case{0, 10000, "0/10000          0% "},
                 Case{5000, 10000, "5000/10000       50% "},
                 Case{12345678, 99999999, "12345678/99999999 12% "},
                 Case{209955836, 209955836, "209955836/209955836 100% "},
                 Case{12, 0, "12/0             0% "}}) {
    EXPECT_EQ(PurgeProgressText(c.count, c.length), c.text);
  }
}

struct RefusalCase {
  const char* name;
  const char* file;     // the purge file typed
  const char* message;  // the first line on the screen
};

TEST(PurgeLog, APurgeFileThatIsTheLogOrTheWorkFileIsRefused) {
  const RefusalCase cases[] = {
      {"the log by name", "T.LOG", "FILE T.LOG IS THE LOG FILE ITSELF."},
      {"the log by another path", "./T.LOG",
       "FILE ./T.LOG IS THE LOG FILE ITSELF."},
      {"the log through a symlink", "LINK",
       "FILE LINK IS THE LOG FILE ITSELF."},
      {"the work file, not there yet", "TEMP.DAT",
       "FILE TEMP.DAT IS THE WORK FILE TEMP.DAT."},
      {"the work file by another path", "../W/TEMP.DAT",
       "FILE ../W/TEMP.DAT IS THE WORK FILE TEMP.DAT."},
      {"a dangling symlink to the work file", "DANGLING",
       "FILE DANGLING IS A LINK."},
      // The file typed is named, not the notes the purge keeps beside it.
      {"a file in a missing folder", "NODIR/OLD",
       "FILE NODIR/OLD CANNOT BE OPENED: NO SUCH FILE OR DIRECTORY"},
      {"a file under a plain file", "T.LOG/OLD",
       "FILE T.LOG/OLD CANNOT BE OPENED: NOT A DIRECTORY"},
  };
  for (const RefusalCase& c : cases) {
    HeadlessApp h;
    // The run's directory is called W, so ../W/ leads back to it.
    fs::create_directory("W");
    fs::current_path("W");
    fs::create_symlink("TEMP.DAT", "DANGLING");
    WithLog(h, "9012300800\r\n");
    fs::create_symlink("T.LOG", "LINK");
    ASSERT_TRUE(Purge(h, std::string("010191<enter>") + c.file + "<enter>x"))
        << c.name;
    EXPECT_EQ(
        RowText(h.app.screen, 4, 1, static_cast<int>(std::strlen(c.message))),
        c.message)
        << c.name << Dump(h.app.screen);
    EXPECT_EQ(RowText(h.app.screen, 5, 1, 42),
              "NOTHING PURGED: THE LOG FILE IS UNCHANGED.");
    EXPECT_EQ(ReadFile("T.LOG"), "9012300800\r\n") << c.name;
    EXPECT_FALSE(fs::exists("TEMP.DAT")) << c.name;
    EXPECT_FALSE(fs::exists("T.LOG.purge-intent")) << c.name;
    EXPECT_FALSE(fs::exists("NODIR")) << c.name;
    fs::current_path("..");
  }
}

TEST(PurgeLog, AWorkFileLeftOverIsNotTakenForThePurgeFile) {
  HeadlessApp h;
  WithLog(h, "9012300800\r\n");
  WriteFile("TEMP.DAT", "LEFT OVER\r\n");
  ASSERT_TRUE(Purge(h, "010191<enter>TEMP.DAT<enter>x"));
  EXPECT_EQ(RowText(h.app.screen, 4, 1, 40),
            "FILE TEMP.DAT IS THE WORK FILE TEMP.DAT.");
  EXPECT_EQ(ReadFile("TEMP.DAT"), "LEFT OVER\r\n");
  EXPECT_EQ(ReadFile("T.LOG"), "9012300800\r\n");
}

TEST(PurgeLog, ALogNamedLikeTheWorkFileIsLeftAlone) {
  HeadlessApp h;
  h.app.cfg[1] = "TEMP.DAT";
  WriteFile("TEMP.DAT", "9012300800\r\n");
  ASSERT_TRUE(Purge(h, "010191<enter>OLD.LOG<enter>x"));
  EXPECT_EQ(RowText(h.app.screen, 4, 1, 40),
            "THE LOG FILE IS THE WORK FILE TEMP.DAT. ");
  EXPECT_EQ(ReadFile("TEMP.DAT"), "9012300800\r\n");
  EXPECT_FALSE(fs::exists("OLD.LOG"));
}

TEST(PurgeLog, ALogThatCannotBeOpenedIsNeverReplaced) {
  struct Case {
    std::string slot;
    std::string message;
  };
  for (const Case& c :
       {Case{"T.LOG",
             "LOG FILE T.LOG CANNOT BE OPENED: NO SUCH FILE OR DIRECTORY"},
        // Blank: tmxlog's log, which the tests keep away from.
        Case{"", "LOG FILE " + DefaultLogPath() +
                     " CANNOT BE OPENED: NO SUCH FILE OR DIRECTORY"},
        Case{".", "LOG FILE . CANNOT BE OPENED: IS A DIRECTORY"},
        Case{"FIFO", "LOG FILE FIFO IS NOT A REGULAR FILE."}}) {
    HeadlessApp h;
    h.app.cfg[1] = c.slot;
    // No writer: a blocking open would wait for ever.
    if (std::string(c.slot) == "FIFO") {
      ASSERT_EQ(::mkfifo("FIFO", 0600), 0);
    }
    ASSERT_TRUE(Purge(h, "010191<enter>OLD.LOG<enter>x"));
    // A long message goes on in row 5.
    const std::string shown =
        RowText(h.app.screen, 4, 1, 80) + RowText(h.app.screen, 5, 1, 80);
    EXPECT_EQ(shown.substr(0, c.message.size()), c.message)
        << Dump(h.app.screen);
    EXPECT_FALSE(fs::exists("T.LOG"));
    EXPECT_FALSE(fs::exists("OLD.LOG"));
    EXPECT_FALSE(fs::exists("TEMP.DAT"));
  }
}

TEST(PurgeLog, ACtrlZEndsTheLogOnlyAsItsLastByte) {
  HeadlessApp h;
  WithLog(h, "9012300800\r\n9101010800\r\n\x1A");
  ASSERT_TRUE(PurgeBefore(h, "010191", "OLD.LOG", 2));
  EXPECT_EQ(ReadFile("T.LOG"), "9101010800\r\n");
  EXPECT_EQ(ReadFile("OLD.LOG"), "9012300800\r\n");

  // Lines after a Ctrl-Z in the middle would be lost by the copy.
  const std::string log = "9012300800\r\n\x1A\r\n9101010800\r\n";
  WithLog(h, log);
  ASSERT_TRUE(Purge(h, "<enter><enter>x"));
  EXPECT_EQ(RowText(h.app.screen, 4, 1, 41),
            "LOG FILE T.LOG GOES ON AFTER A CTRL-Z.   ");
  EXPECT_EQ(ReadFile("T.LOG"), log);
  EXPECT_EQ(ReadFile("OLD.LOG"), "9012300800\r\n");
}

TEST(PurgeLog, ALogLockedByTheLoggerIsLeftAlone) {
  HeadlessApp h;
  WithLog(h, "9012300800\r\n");
  int fd = ::open("T.LOG", O_RDONLY);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  PurgeFileOps ops;
  ops.lockWaitMillis = 50;
  ASSERT_TRUE(Purge(h, "010191<enter>OLD.LOG<enter>x", ops));
  ::close(fd);
  EXPECT_EQ(RowText(h.app.screen, 4, 1, 45),
            "LOG FILE T.LOG IS IN USE BY ANOTHER PROGRAM. ");
  EXPECT_EQ(ReadFile("T.LOG"), "9012300800\r\n");
  EXPECT_FALSE(fs::exists("OLD.LOG"));
}

// TEMP.DAT that this program did not leave, a link above all, is never
// followed, emptied or renamed over the log.
TEST(PurgeLog, AWorkFileThatIsALinkOrNotOursIsRefusedAndLeftAlone) {
  struct Case {
    const char* kind;
    const char* message;
  };
  for (
      const Case& c :
      {Case{"link", "WORK FILE TEMP.DAT IS A LINK: LEFT ALONE."},
       Case{
           "file",
           "WORK FILE TEMP.DAT IS NOT LEFT BY A PURGE OF THIS LOG: LEFT ALONE."}}) {
    HeadlessApp h;
    WithLog(h, "9012300800\r\n9101010800\r\n");
    WriteFile("VICTIM", "SOMEONE ELSE'S\r\n");
    ::chmod("VICTIM", 0640);
    if (std::string(c.kind) == "link") {
      fs::create_symlink("VICTIM", "TEMP.DAT");
    } else {
      WriteFile("TEMP.DAT", "SOMEONE ELSE'S\r\n");
    }
    ASSERT_TRUE(Purge(h, "010191<enter>OLD.LOG<enter>x")) << c.kind;
    EXPECT_EQ(
        RowText(h.app.screen, 4, 1, static_cast<int>(std::strlen(c.message))),
        c.message)
        << c.kind << Dump(h.app.screen);
    EXPECT_EQ(RowText(h.app.screen, 5, 1, 42),
              "NOTHING PURGED: THE LOG FILE IS UNCHANGED.");
    EXPECT_EQ(ReadFile("T.LOG"), "9012300800\r\n9101010800\r\n") << c.kind;
    EXPECT_FALSE(fs::is_symlink("T.LOG")) << c.kind;
    EXPECT_EQ(ReadFile("VICTIM"), "SOMEONE ELSE'S\r\n") << c.kind;
    EXPECT_EQ(ReadFile("TEMP.DAT"), "SOMEONE ELSE'S\r\n") << c.kind;
    EXPECT_EQ(fs::is_symlink("TEMP.DAT"), std::string(c.kind) == "link");
    EXPECT_EQ(fs::status("VICTIM").permissions(), fs::perms(0640)) << c.kind;
    EXPECT_FALSE(fs::exists("OLD.LOG")) << c.kind;
  }
}

TEST(PurgeLog, APurgeFileWhoseLastLineIsNotEndedGetsALineEndFirst) {
  HeadlessApp h;
  WithLog(h, "9012300800\r\n9101010800\r\n");
  WriteFile("OLD.LOG", "8912300800\r\n89123109000001  TORN");
  ASSERT_TRUE(PurgeBefore(h, "010191", "OLD.LOG", 2));
  EXPECT_EQ(ReadFile("OLD.LOG"),
            "8912300800\r\n89123109000001  TORN\r\n9012300800\r\n");
  EXPECT_EQ(ReadFile("T.LOG"), "9101010800\r\n");
}

TEST(PurgeLog, APurgeFileOfAPrivateLogIsPrivate) {
  HeadlessApp h;
  const mode_t mask = ::umask(022);
  WithLog(h, "9012300800\r\n9101010800\r\n");
  ::chmod("T.LOG", 0600);
  ASSERT_TRUE(PurgeBefore(h, "010191", "OLD.LOG", 2));
  ::umask(mask);
  EXPECT_EQ(fs::status("OLD.LOG").permissions(), fs::perms(0600));
  EXPECT_EQ(fs::status("T.LOG").permissions(), fs::perms(0600));
}

// The user's old records go only to a file of the user's own: never
// through a link (planted in a shared directory, it would lead them into
// any file), never into a file another user owns or anyone may write.
TEST(PurgeLog, APurgeFileThatIsALinkOrNotTheUsersOwnIsRefused) {
  struct Case {
    const char* name;
    void (*make)();
    const char* message;
    bool needsRoot;
  };
  const Case cases[] = {
      {"a link to a file",
       [] {
         WriteFile("TARGET", "MINE\r\n");
         fs::create_symlink("TARGET", "ARCHIVE.LOG");
       },
       "FILE ARCHIVE.LOG IS A LINK.", false},
      {"a link to nothing", [] { fs::create_symlink("TARGET", "ARCHIVE.LOG"); },
       "FILE ARCHIVE.LOG IS A LINK.", false},
      {"others may write",
       [] {
         WriteFile("ARCHIVE.LOG", "MINE\r\n");
         ::chmod("ARCHIVE.LOG", 0646);
       },
       "FILE ARCHIVE.LOG MAY BE WRITTEN BY OTHERS.", false},
      {"another user's",
       [] {
         WriteFile("ARCHIVE.LOG", "MINE\r\n");
         ::chown("ARCHIVE.LOG", 65534, 65534);
       },
       "FILE ARCHIVE.LOG IS NOT YOURS.", true},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && ::geteuid() != 0) {
      GTEST_LOG_(INFO) << "skipped \"" << c.name
                       << "\": only root can give a file to another user";
      continue;
    }
    HeadlessApp h;
    WithLog(h, "9012300800\r\n9101010800\r\n");
    c.make();
    const std::string before = ReadFile("ARCHIVE.LOG");
    ASSERT_TRUE(Purge(h, "010191<enter>ARCHIVE.LOG<enter>x")) << c.name;
    EXPECT_EQ(
        RowText(h.app.screen, 4, 1, static_cast<int>(std::strlen(c.message))),
        c.message)
        << c.name << Dump(h.app.screen);
    EXPECT_EQ(RowText(h.app.screen, 5, 1, 42),
              "NOTHING PURGED: THE LOG FILE IS UNCHANGED.");
    EXPECT_EQ(ReadFile("ARCHIVE.LOG"), before) << c.name;
    EXPECT_EQ(ReadFile("T.LOG"), "9012300800\r\n9101010800\r\n") << c.name;
    EXPECT_FALSE(fs::exists("TEMP.DAT")) << c.name;
    EXPECT_FALSE(fs::exists("T.LOG.purge-intent")) << c.name;
    if (fs::exists("TARGET")) {
      EXPECT_EQ(ReadFile("TARGET"), "MINE\r\n");
    }
  }
}

// Two purges (of two logs) never append to one purge file at once: a cut
// back of one would take the other's lines.
TEST(PurgeLog, APurgeFileAnotherPurgeHoldsIsRefused) {
  HeadlessApp h;
  WithLog(h, "9012300800\r\n9101010800\r\n");
  WriteFile("OLD.LOG", "EARLIER\r\n");
  int held = ::open("OLD.LOG", O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  ASSERT_TRUE(Purge(h, "010191<enter>OLD.LOG<enter>x"));
  ::close(held);
  EXPECT_EQ(RowText(h.app.screen, 4, 1, 40),
            "FILE OLD.LOG IS IN USE BY ANOTHER PURGE.");
  EXPECT_EQ(ReadFile("OLD.LOG"), "EARLIER\r\n");
  EXPECT_EQ(ReadFile("T.LOG"), "9012300800\r\n9101010800\r\n");
}

// The log's size counts from when the purge holds the lock: what a logger
// appended while the purge waited is copied, not taken for a change.
TEST(PurgeLog, WhatALoggerAppendsWhileThePurgeWaitsForTheLockIsKept) {
  HeadlessApp h;
  WithLog(h, "9012300800\r\n9101010800\r\n");
  int fd = ::open("T.LOG", O_WRONLY | O_APPEND);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fd);  // the lock is the logger's alone
    Screen s;
    PurgeRequest r;
    r.logName = "T.LOG";
    r.purgeName = "OLD.LOG";
    r.cutoff = 910101;
    ::_exit(RunPurge(s, r).outcome == PurgeOutcome::Done ? 0 : 1);
  }
  ::usleep(100 * 1000);  // the purge waits for the lock
  const std::string record = "9101020900000100  APPENDED\r\n";
  ASSERT_EQ(::write(fd, record.data(), record.size()),
            static_cast<ssize_t>(record.size()));
  ::close(fd);  // the lock goes with it
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the purge was refused";
  EXPECT_EQ(ReadFile("T.LOG"), "9101010800\r\n" + record);
  EXPECT_EQ(ReadFile("OLD.LOG"), "9012300800\r\n");
}

// A line far longer than the copy's buffers goes through a window: the
// purge's memory does not grow with it, and the line arrives whole.
// The resident size of this process now, in kB.
long ResidentKb() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

TEST(PurgeLog, ALongLineIsCopiedWholeInBoundedMemory) {
  HeadlessApp h;
  const std::size_t length = std::size_t{100} << 20;
  {
    // Written a piece at a time: the test holds no long line either.
    std::FILE* f = std::fopen("T.LOG", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("9012300800000100  ", f);
    const std::string piece(1 << 20, 'x');
    for (std::size_t n = 0; n < length; n += piece.size())
      std::fwrite(piece.data(), 1, piece.size(), f);
    std::fputs("  \r\n9101010800\r\n", f);
    std::fclose(f);
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    const long before = ResidentKb();
    Screen s;
    PurgeRequest r;
    r.logName = "T.LOG";
    r.purgeName = "OLD.LOG";
    r.cutoff = 910101;
    PurgeOutcome outcome = RunPurge(s, r).outcome;
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // How much the purge added at its peak, in kB: its 1 MB windows and
    // buffers, not the line.
    const long grown = usage.ru_maxrss - before;
    ::_exit(outcome != PurgeOutcome::Done ? 1 : grown > 32 * 1024 ? 2 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 1) << "the purge failed";
  EXPECT_NE(WEXITSTATUS(status), 2) << "more than 32 MB more for a long line";
  EXPECT_EQ(fs::file_size("OLD.LOG"), 18 + length + 2);
  const std::string archived = ReadFile("OLD.LOG");
  EXPECT_EQ(archived.substr(0, 20), "9012300800000100  XX");
  EXPECT_EQ(archived.substr(archived.size() - 4), "XX\r\n");
  EXPECT_EQ(archived.find_first_not_of('X', 18), archived.size() - 2);
  EXPECT_EQ(ReadFile("T.LOG"), "9101010800\r\n");
}

}  // namespace
}  // namespace tmx
