// Each failure a run can meet before it reads a record is one line, and the
// same line wherever it is said: on the full screen (the usage report, the
// detail listings, the title screen for the configuration) and on stderr of
// every mode that reads the log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "detail/detail_run.h"
#include "report/report_run.h"
#include "shell/main_menu.h"
#include "ui/screen_dump.h"

namespace tmx {
namespace {

namespace fs = std::filesystem;
using test::RunMode;
using test::WriteFile;

constexpr uid_t kNobody = 65534;

const char* const kModes[] = {"--report", "--detail", "--explain",
                              "--uncategorised"};

struct Case {
  const char* what;
  const char* line;  // what the screen shows and stderr prints
  bool config;       // the configuration's: said on the title screen
  // Made unreadable: root reads past the mode, so the run drops to nobody.
  bool unreadable;
  void (*plant)();  // spoils the good files in the current directory
};

// A configuration and a log that report and list without a failure.
void GoodFiles() {
  SaveConfig("T", test::MarchConfig({{51, "WORDPROC"}, {52, "WP"}, {551, "WP"}}));
  WriteFile("T.LOG",
            "9103150800\r\n9103150812000145  WP REPORT.DOC\r\n"
            "9103160810003000  LS -L\r\n");
}

const Case kCases[] = {
    {"missing log", "FILE T.LOG CANNOT BE OPENED: NO SUCH FILE OR DIRECTORY",
     false, false, [] { fs::remove("T.LOG"); }},
    // Nobody writes it: an open or a read that waited would never end.
    {"fifo log", "FILE T.LOG IS NOT A REGULAR FILE", false, false,
     [] {
       fs::remove("T.LOG");
       ::mkfifo("T.LOG", 0600);
     }},
    {"directory log", "FILE T.LOG CANNOT BE OPENED: IS A DIRECTORY", false,
     false,
     [] {
       fs::remove("T.LOG");
       fs::create_directory("T.LOG");
     }},
    {"unreadable log", "FILE T.LOG CANNOT BE OPENED: PERMISSION DENIED", false,
     true, [] { ::chmod("T.LOG", 0); }},
    {"empty log", "FILE T.LOG IS EMPTY", false, false,
     [] { WriteFile("T.LOG", std::string(17, '9')); }},
    {"range without a day",
     "NO ENDING DATE IS SET, SO THE RANGE HOLDS NO DAY (SEE SETTINGS).", false,
     false,
     [] {
       SaveConfig("T", test::MarchConfig({{3, ""}, {551, "WP"}}));
     }},
    {"configuration a directory", "FILE T.CFG IS NOT A REGULAR FILE", true,
     false,
     [] {
       fs::remove("T.CFG");
       fs::create_directory("T.CFG");
     }},
    {"configuration unreadable",
     "FILE T.CFG CANNOT BE READ: PERMISSION DENIED", true, true,
     [] { ::chmod("T.CFG", 0); }},
};

// What one case showed and printed.
struct Said {
  std::vector<std::string> screens;  // the line's place on each screen
  std::vector<std::string> errs;     // stderr of each mode in kModes
};

// The text at the line's place: row 1 after a run's key wait at row 4,
// column 50; row 11 of the title screen, where the configuration's problem
// is followed by what it means for this run.
std::string Shown(const Screen& s, const Case& c) {
  const int width = static_cast<int>(std::string(c.line).size());
  if (c.config) return RowText(s, 11, 1, width + 28);
  std::string at = RowText(s, 1, 1, width);
  if (RowText(s, 4, 50, 78) != "◄ PRESS ANY KEY TO CONTINUE ►")
    at += " (no key wait at row 4)";
  return at;
}

Said RunCase(const Case& c) {
  Said said;
  using Run = void (*)(App&);
  const std::vector<Run> screens =
      c.config ? std::vector<Run>{RunProgram}
               : std::vector<Run>{ReportRun, DetailRun};
  for (Run run : screens) {
    test::HeadlessApp h;  // a directory of its own, made by this user
    GoodFiles();
    c.plant();
    h.app.configName = "T";
    test::LoadAtStart(h);
    // Enter picks SCREEN; the run ends waiting for a key under its line.
    if (test::RunWithKeys(h, c.config ? "" : "<enter>", run))
      said.screens.push_back("(the run did not wait)");
    else
      said.screens.push_back(Shown(h.app.screen, c));
  }
  test::TempDir dir;
  GoodFiles();
  c.plant();
  for (const char* mode : kModes) {
    const test::ModeResult r = RunMode({mode, "--config", "T"});
    said.errs.push_back(std::to_string(r.status) + " " + r.err);
  }
  return said;
}

// Root reads a file of mode 000: such a case runs as nobody. Fails when
// nobody cannot be become.
bool BecomeAUserWhoCannotReadIt() {
  if (::geteuid() != 0) return true;
  return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
         ::setresuid(kNobody, kNobody, kNobody) == 0;
}

std::string Joined(const Said& said) {
  std::string out;
  for (const std::string& s : said.screens) out += s + '\x1f';
  for (const std::string& s : said.errs) out += s + '\x1f';
  return out;
}

// Runs the case in a child process, so that a run that blocks fails the
// test instead of hanging it, and so that the drop to nobody stays there.
// "" when the child could not drop its privileges.
std::string InChild(const Case& c) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string out;
    if (!c.unreadable || BecomeAUserWhoCannotReadIt()) out = Joined(RunCase(c));
    (void)!::write(fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  pollfd p{fds[0], POLLIN, 0};
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) {
      ::kill(pid, SIGKILL);
      out = "blocked: no end within 60 seconds";
      break;
    }
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  return out;
}

TEST(RunFailure, EachFailureIsTheSameLineOnTheScreenAndOnStderr) {
  for (const Case& c : kCases) {
    const std::string line = c.line;
    Said want;
    if (c.config) {
      want.screens = {line + "; SETTINGS WILL NOT BE SAVED"};
    } else {
      want.screens = {line, line};
    }
    want.errs.assign(std::size(kModes), "1 tmxreport: " + line + "\n");
    const std::string got = InChild(c);
    if (got.empty()) {
      std::printf("skipped %s: cannot become nobody to make it unreadable\n",
                  c.what);
      continue;
    }
    EXPECT_EQ(got, Joined(want)) << c.what;
  }
}

}  // namespace
}  // namespace tmx
