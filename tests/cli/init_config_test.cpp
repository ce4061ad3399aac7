/*
 * Runs --init in a temporary directory and checks the file it writes, its messages and its exit
 * status, then builds the same starter configuration in memory to check its contents.
 * StarterConfig takes the name and the year as arguments, so those tests do not depend on the
 * clock; the --init test does, and works out the current year itself. The category tests turn the
 * starter slots into a Matcher and classify made-up log records with it. The last test hands the
 * starter slots to the program's own configuration check.
 */
#include "cli/init_config.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "config/config_slots.h"
#include "config/report_settings.h"
#include "config/starter_config.h"
#include "cli/check.h"
#include "cli/cli_fixture.h"
#include "engine/matcher.h"

namespace tmx {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunMode;
using test::WriteFile;

// Adds the current local year to a month and day such as "01-01-". tm_year counts from 1900, so
// 2026 is 126 and % 100 gives 26; 2009 is 109 and gives 9, which needs the leading zero to become
// "09".
std::string ThisYearsDay(const char* monthDay) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const int yy = local.tm_year % 100;
  return std::string(monthDay) + (yy < 10 ? "0" : "") + std::to_string(yy);
}

// What the category editor could have typed: at most 20 characters, a blank
// or the codes 33 to 95, no blank at the end.
bool Typeable(const std::string& s) {
  // An empty string passes, which unused match strings rely on. back() is undefined on an empty
  // string, so the emptiness test has to come first.
  if (s.size() > 20 || (!s.empty() && s.back() == ' ')) return false;
  for (unsigned char c : s) {
    // Code 95 is the underscore. Lower case letters start at 97, so any of them makes the string
    // fail.
    if (c != ' ' && (c < 33 || c > 95)) return false;
  }
  return true;
}

TEST(InitConfig, WritesTheStarterConfigurationInTheFormASaveGivesIt) {
  test::TempDir dir;
  test::ModeResult r = RunMode({"--init"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Only the text before the first colon is compared; what the message says after it is left open.
  EXPECT_EQ(r.out.substr(0, r.out.find(':')), "TMXREPT.CFG written");
  const std::string text = ReadFile("TMXREPT.CFG");
  CfgSlots cfg;
  LoadConfigText(text, cfg);
  // Loading the file and rendering the slots again must give the same bytes, so a later save
  // without changes leaves the file as --init wrote it.
  EXPECT_EQ(text, ConfigText(cfg));  // 650 lines, each ended by CR LF
  EXPECT_EQ(cfg[kLogNameSlot], "");  // tmxlog's log
  EXPECT_EQ(cfg[kStartDateSlot], ThisYearsDay("01-01-"));
  EXPECT_EQ(cfg[kEndDateSlot], ThisYearsDay("12-31-"));
  EXPECT_EQ(cfg[kExportNameSlot], "TMXREPT.CSV");
  const ReportSettings settings = TakeReportSettings(cfg);
  EXPECT_EQ(settings.dateProblem, "");
  // std::stoi throws on text that does not start with a number, so an empty or wordy slot fails
  // the test here as well as a zero does.
  EXPECT_GT(std::stoi(cfg[kPcWattsSlot]), 0);
  EXPECT_GT(std::stoi(cfg[kMonitorWattsSlot]), 0);
  EXPECT_EQ(settings.priceDigits, "1500");
  for (int n = 1; n <= kCategories; ++n) {
    // A name has to meet a tighter limit than Typeable's 20 characters, and unlike a match string
    // it may not be empty.
    EXPECT_TRUE(Typeable(cfg[CategoryNameSlot(n)]) &&
                !cfg[CategoryNameSlot(n)].empty() &&
                cfg[CategoryNameSlot(n)].size() <= 15)  // the scan screen's column
        << n;
    int strings = 0;
    for (int j = 1; j <= kMatchStrings; ++j) {
      const std::string& m = cfg[MatchStringSlot(n, j)];
      EXPECT_TRUE(Typeable(m)) << n << ": " << m;
      // Match strings past the edited ones would still be in the file, but a user could not see
      // them in the editor, so the starter table must leave them empty.
      if (j > kEditedMatchStrings) {
        EXPECT_EQ(m, "") << n;  // the editor shows 19
      }
      strings += !m.empty();
    }
    // Counts the filled strings of this category, wherever the empty ones stand among them.
    EXPECT_GE(strings, 8) << cfg[CategoryNameSlot(n)];
  }
  EXPECT_EQ(cfg[SearchSlot(1)], "");
}

TEST(InitConfig, NeverReplacesWhatHasTheNameAndTakesTheNameOnce) {
  test::TempDir dir;
  WriteFile("TMXREPT.CFG", "MINE\r\n");
  // The link's target does not exist. A test that follows links would call LINK.CFG free, and
  // writing through it would create ELSEWHERE.CFG, so the link itself has to count as holding the
  // name.
  fs::create_symlink("ELSEWHERE.CFG", "LINK.CFG");
  struct Case {
    std::vector<const char*> args;
    int status;
    const char* err;
  };
  // Status 1 is for a file that could not be written, status 2 for a command line that makes no
  // sense. Each case expects its one line on stderr and nothing on stdout.
  const Case cases[] = {
      {{"--init"},
       1,
       "tmxreport: TMXREPT.CFG already exists: left as it is (give another "
       "NAME)\n"},
      {{"--init", "LINK"},
       1,
       "tmxreport: LINK.CFG already exists: left as it is (give another "
       "NAME)\n"},
      {{"--init", "no/such/dir/X"},
       1,
       "tmxreport: no/such/dir/X.CFG not written: NO SUCH FILE OR DIRECTORY\n"},
      {{"--init", "A", "--config", "B"},
       2,
       "tmxreport: --init takes its name once: as NAME or as --config NAME "
       "(see tmxreport --help)\n"},
      {{"--init", "A", "B"},
       2,
       "tmxreport: unexpected argument \"A\" (see tmxreport --help)\n"},
      {{"--init", "--top", "3"},
       2,
       "tmxreport: option --top belongs to --uncategorised (see tmxreport "
       "--help)\n"},
  };
  for (const Case& c : cases) {
    test::ModeResult r = RunMode(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back();
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(ReadFile("TMXREPT.CFG"), "MINE\r\n");
  // Shows that nothing was written through the dangling link. The two checks after it show that a
  // usage error is found before a file is made.
  EXPECT_FALSE(fs::exists("ELSEWHERE.CFG"));
  EXPECT_FALSE(fs::exists("A.CFG"));
  EXPECT_FALSE(fs::exists("B.CFG"));

  // The name may be given as a plain argument or with --config, and both must lead to a written
  // file.
  for (const std::vector<const char*>& args :
       {std::vector<const char*>{"--init", "WORK"},
        std::vector<const char*>{"--init", "--config", "OTHER"}}) {
    test::ModeResult r = RunMode(args);
    EXPECT_EQ(r.status, 0) << r.err;
  }
  CfgSlots work;
  LoadConfig("WORK", work);
  EXPECT_EQ(work[kExportNameSlot], "WORK.CSV");
  // The two files differ only in the export name held inside: OTHER.CSV is one character longer
  // than WORK.CSV.
  EXPECT_EQ(ReadFile("OTHER.CFG").size(), ReadFile("WORK.CFG").size() + 1);
}

// The year 2009 tests the zero in front of a one-digit year, and the path in the name shows that
// the export keeps only the last part, MINE, without its directory.
TEST(StarterConfig, DatesOfTheYearAndTheExportNamedAfterTheConfiguration) {
  const CfgSlots cfg = StarterConfig("~/tmx-try/MINE", 2009);
  EXPECT_EQ(cfg[kStartDateSlot], "01-01-09");
  EXPECT_EQ(cfg[kEndDateSlot], "12-31-09");
  EXPECT_EQ(cfg[kExportNameSlot], "MINE.CSV");
}

// The category the starter table gives a command line, as the report
// classifies its record.
std::string CategoryOf(const CfgSlots& cfg, const Matcher& table,
                       const std::string& command) {
  // A log record is ten digits of date and time, six digits of run time, two blanks and the
  // command: here 1 January 2026 at 10:00, for one minute. The whole record is classified, digits
  // included.
  std::string record = "2601011000000100  " + command;
  // Match strings cannot hold lower case, as Typeable shows, so the command is put in upper case
  // before it is compared. Only a to z change.
  for (char& c : record) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // Category numbers start at 1; 0 means that no category took the record, and it must not be used
  // to look up a name slot.
  const int n = Classify(table, record);
  return n == 0 ? "" : cfg[CategoryNameSlot(n)];
}

TEST(StarterConfig, CommonCommandsGoWhereTheyBelongAndLookalikesNowhere) {
  const CfgSlots cfg = StarterConfig("TMXREPT", 2026);
  Matcher table;
  BuildCategoryMatcher(cfg, table);
  struct Case {
    const char* command;
    const char* category;
  };
  // Several commands hold words of more than one category, so they pin the order of the table:
  // "ssh buildhost make -j8" must go to REMOTE SHELLS although MAKE is in it. An empty category
  // means that no string may match: "capture", "adapter" and "laptop" each contain APT. When a
  // match string is added or moved, these cases show what it takes from others.
  const Case cases[] = {
      {"vim notes.txt", "EDITING"},
      {"nvim ~/.config/nvim/init.lua", "EDITING"},
      {"vim Makefile", "EDITING"},  // the editor, not the build
      {"nano /etc/fstab", "EDITING"},
      {"libreoffice --writer letter.odt", "DOCUMENTS"},
      {"evince paper.pdf", "DOCUMENTS"},
      {"latexmk -pdf thesis.tex", "DOCUMENTS"},
      {"gimp photo.jpg", "GRAPHICS"},
      {"mpv film.mkv", "MEDIA"},
      {"yt-dlp https://example.org/v", "MEDIA"},
      {"firefox", "BROWSING"},
      {"curl -O https://example.org/data.csv", "BROWSING"},
      {"thunderbird", "MAIL"},
      {"neomutt", "MAIL"},
      {"signal-desktop", "CHAT"},
      {"git commit -m fix", "VERSION CONTROL"},
      {"git pull upstream main", "VERSION CONTROL"},  // not STEAM
      {"ssh-keygen -t ed25519", "KEYS/PASSWORDS"},
      {"ssh pi@raspberrypi", "REMOTE SHELLS"},
      {"ssh buildhost make -j8", "REMOTE SHELLS"},
      {"rsync -a src/ nas:backup/", "REMOTE SHELLS"},
      {"sudo apt install gcc", "PACKAGES"},  // not BUILDS, not SYSTEM
      {"sudo apt upgrade", "PACKAGES"},
      {"flatpak update", "PACKAGES"},
      {"cargo install ripgrep", "PACKAGES"},
      {"docker run -it --rm debian", "CONTAINERS/VMS"},
      {"kubectl get pods", "CONTAINERS/VMS"},
      {"qemu-system-x86_64 -m 2G disk.img", "CONTAINERS/VMS"},
      {"ctest --test-dir build", "TESTS"},
      {"cargo test", "TESTS"},
      {"go test ./...", "TESTS"},
      {"make check", "TESTS"},
      {"python3 -m pytest", "TESTS"},
      {"make -j8", "BUILDS"},
      {"cmake --build build", "BUILDS"},
      {"cargo build --release", "BUILDS"},
      {"gcc -O2 -o calc calc.c", "BUILDS"},
      {"python3 train.py", "PROGRAMMING"},
      {"gdb ./calc", "PROGRAMMING"},
      {"psql mydb", "DATABASES"},
      {"sqlite3 history.db", "DATABASES"},
      {"steam", "GAMES"},
      {"nethack", "GAMES"},
      {"unzip photos.zip", "FILES/BACKUPS"},
      {"restic backup ~", "FILES/BACKUPS"},
      {"ping -c 3 example.org", "NETWORK"},
      {"ip addr show", "NETWORK"},
      {"systemctl --user status", "SYSTEM"},
      {"htop", "SYSTEM"},
      {"sudo reboot", "SYSTEM"},
      {"sudo ls /root", "SYSTEM"},
      // Common words and short names that hold a program's name: nowhere.
      {"ls -l", ""},
      {"cd src", ""},
      {"top", ""},
      {"vi notes", ""},
      {"tar xf data.tar.gz", ""},
      {"less README", ""},
      {"man bash", ""},
      {"echo capture adapter laptop", ""},
      {"cat notes.txt", ""},
      {"grep -r desktop .", ""},
      {"mv upstream.txt stream.txt", ""},
      {"sleep 2", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CategoryOf(cfg, table, c.command), c.category) << c.command;
  }
}

// No string is hidden by one before it, none is all digits, none has
// blanks at its ends: the configuration's own check finds nothing (on a log
// none of them occurs in: how the strings share a real log's runs is what
// the check then tells a user of it).
TEST(StarterConfig, TheConfigurationCheckFindsNoProblem) {
  test::TempDir dir;
  CfgSlots cfg = StarterConfig("TMXREPT", 2026);
  // The starter configuration names no log, so the check is pointed at the small one written here.
  // Its one record, of 1 March 2026, lies within the starter's date range for 2026.
  cfg[kLogNameSlot] = "T.LOG";
  WriteFile("T.LOG",
            "2603011000\r\n"
            "2603011000000100  LS -L\r\n");
  std::string out;
  EXPECT_EQ(CheckConfiguration(cfg, out), 0) << out;
  EXPECT_EQ(out, "no problems found\n");
}

}  // namespace
}  // namespace tmx
