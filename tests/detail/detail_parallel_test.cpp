// The detail report's one pass by several workers prints what one pass per
// search string in one thread prints, byte for byte, with the same pauses
// and the same screens at each of them.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "detail/detail_report.h"
#include "detail/detail_run.h"
#include "support/test_support.h"
#include "ui/headless_backend.h"
#include "ui/screen_backend.h"

namespace tmx {
namespace {

using test::Digits;
using test::Dump;
using test::ReadFile;
using test::Rng;
using test::WriteFile;

// Chooses the destination, then answers every wait with a key and keeps
// the screen of each wait; polls find nothing.
struct Pauses : ScreenBackend {
  int destination = '1';
  int waits = 0;
  std::vector<std::string> screens;
  int ReadKey(const Screen& screen, bool wait) override {
    if (!wait) return 0;
    if (waits++ == 0) return destination;
    if (waits > 400) throw ScriptEnded{};
    screens.push_back(Dump(screen));
    return 'x';
  }
  void Beep() override {}
  std::int64_t Ticks() override { return 0; }
};

struct Outputs {
  std::string printed;
  std::vector<std::string> screens;
};

Outputs RunDetail(const std::string& log,
                  const std::vector<std::string>& searches, int threads,
                  long long chunk, int destination) {
  test::TempDir dir;
  App app;
  Pauses keys;
  keys.destination = destination;
  app.screen.backend = &keys;
  app.scanThreads = threads;
  app.scanChunkBytes = chunk;
  app.cfg[1] = "T.LOG";
  app.cfg[2] = "03-01-91";
  app.cfg[3] = "03-31-91";
  for (size_t k = 0; k < searches.size(); ++k) {
    app.cfg[SearchSlot(static_cast<int>(k) + 1)] = searches[k];
  }
  WriteFile("T.LOG", log);
  DetailRun(app);
  Outputs out;
  out.printed = std::filesystem::exists("LPT1") ? ReadFile("LPT1") : "";
  out.screens = keys.screens;
  out.screens.push_back(Dump(app.screen));
  return out;
}

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return s;
}

// Records around March 1991 with commas, quoted items over line ends,
// blanks, every kind of line end, short records, long ones, and now and
// then a Ctrl-Z or a quote that never closes.
std::string RandomLog(Rng& rng) {
  static const char* kCommands[] = {"WP REPORT.DOC",    "copy a,b", "X LETTER",
                                    "REPORT PRINT",     "wp x,y",   "MAKE ALL",
                                    "\"WP\r\nQUOTED\"", "ZQ ZQ"};
  static const char* kEnds[] = {"\r\n", "\r\n", "\n", "\r", ","};
  std::string log;
  int day = 27, month = 2;
  const int records = 20 + rng.Below(150);
  for (int r = 0; r < records; ++r) {
    if (rng.Below(7) == 0 && ++day > 28) {
      day = 1;
      month = month == 2 ? 3 : 4;
    }
    const std::string stamp = "91" + Digits(month, 2) + Digits(day, 2) +
                              Digits(rng.Below(24), 2) +
                              Digits(rng.Below(60), 2);
    switch (rng.Below(10)) {
      case 0: log += stamp; break;
      case 1: log += std::string(rng.Below(9), 'q'); break;
      case 2: log += "  \"" + stamp + "000100  WP,IN\r\nQUOTES\"  "; break;
      case 3:
        log += stamp + "000005  X " + std::string(40 + rng.Below(200), 'l') +
               " ZQ";
        break;
      default:
        log += std::string(rng.Below(3) == 0 ? 1 : 0, ' ') + stamp + "00" +
               Digits(rng.Below(60), 2) + Digits(rng.Below(60), 2) + "  " +
               kCommands[rng.Below(8)];
    }
    log += kEnds[rng.Below(5)];
  }
  if (rng.Below(5) == 0)
    log.insert(static_cast<size_t>(rng.Below(static_cast<int>(log.size()))), 1,
               '\x1A');
  if (rng.Below(5) == 0) log += "\"9103300800000100  X NEVER CLOSED\r\n";
  return log;
}

const int kThreads[] = {2, 3, 8};
const long long kChunks[] = {1, 3, 7, 64, 1000};

void ExpectSameEverywhere(const std::string& log,
                          const std::vector<std::string>& searches,
                          const std::string& what) {
  for (int destination : {int{'1'}, KeyEnter}) {  // LPT1, then the screen
    const Outputs want = RunDetail(log, searches, 1, 0, destination);
    for (int threads : kThreads) {
      for (long long chunk : kChunks) {
        const Outputs got =
            RunDetail(log, searches, threads, chunk, destination);
        const std::string where = what + ", " + std::to_string(threads) +
                                  " workers, chunks of " +
                                  std::to_string(chunk) +
                                  (destination == '1' ? ", LPT1" : ", screen");
        EXPECT_EQ(got.printed, want.printed) << where;
        EXPECT_EQ(got.screens, want.screens) << where;
      }
    }
  }
}

TEST(DetailParallel, TableCasesGiveTheOneThreadListings) {
  const std::string log =
      "9103150800\r\n"
      "9103150812000145  WP REPORT.DOC\r\n"
      "9103151000001500  REPORT PRINT\r\n"
      "9102281000000100  WP OLD.DOC\r\n"
      "9103160810003000  wp letter.doc\r\n"
      "9103170900000230  COPY A,B\r\n"
      "9103180900000100  A LONG COMMAND LINE THAT ENDS IN ZQ\r\n"
      "9104010900000100  WP NEW.DOC\r\n";
  const std::vector<std::vector<std::string>> cases = {
      {"WP", "", "  REPORT "},
      {"0316"},
      {"0800"},
      {"COPY", "B"},
      {"WP L", "letter"},
      {"ZQ", "9103180900000100  A LONG COMMAND LINE THAT ENDS IN ZQ", "IN ZQ!"},
      {"OLD.DOC"},
      {"", "   "}};
  for (const auto& searches : cases)
    ExpectSameEverywhere(log, searches, "table case " + searches[0]);
  std::string many;
  for (int i = 0; i < 40; ++i)
    many += "91030108" + std::to_string(10 + i) + "000100  X\r\n";
  ExpectSameEverywhere(many, {"X", "08"}, "40 records");
}

TEST(DetailParallel, RandomLogsGiveTheOneThreadListings) {
  Rng rng{0x2545F4914F6CDD1Dull};
  for (int trial = 0; trial < 6; ++trial) {
    ExpectSameEverywhere(RandomLog(rng),
                         {"WP", "ZQ", "", "A,B", "QUOTES", "91030", "L"},
                         "trial " + std::to_string(trial));
  }
}

}  // namespace
}  // namespace tmx

namespace tmx {
namespace {

using test::EscAtPoll;

TEST(DetailParallel, EscInThePassEndsTheRunInTheFirstListing) {
  std::string log;
  for (int i = 0; i < 3000; ++i) {
    log += "910301" + Digits(i / 60 % 24, 2) + Digits(i % 60, 2) +
           "000100  X " + std::to_string(i) + "\r\n";
  }
  const std::string whole = RunDetail(log, {"X", "1"}, 1, 0, '1').printed;
  const std::string first = whole.substr(0, whole.find("\r\nTOTAL NUMBER"));
  for (int threads : {2, 8}) {
    test::TempDir dir;
    App app;
    EscAtPoll keys;
    keys.escAtPoll = 5;
    app.screen.backend = &keys;
    app.scanThreads = threads;
    app.scanChunkBytes = 1024;
    app.cfg[1] = "T.LOG";
    app.cfg[2] = "03-01-91";
    app.cfg[3] = "03-31-91";
    app.cfg[SearchSlot(1)] = "X";
    app.cfg[SearchSlot(2)] = "1";
    WriteFile("T.LOG", log);
    DetailRun(app);
    const std::string printed = ReadFile("LPT1");
    // The heading and whole lines of the first listing, no totals, nothing
    // of the second: what one thread prints after Esc in the first listing.
    ASSERT_GT(printed.size(), 0u);
    EXPECT_EQ(first.substr(0, printed.size()), printed)
        << threads << " workers";
    EXPECT_EQ(printed.substr(printed.size() - 2), "\r\n");
    EXPECT_LT(printed.size(), first.size())
        << threads << " workers: Esc came too late";
  }
}

}  // namespace
}  // namespace tmx

namespace tmx {
namespace {

// A record too long to hold is searched as it goes by and listed whole,
// read again from the log: the same listing with one thread and with many.
TEST(DetailParallel, LongRecordsAreSearchedAsTheyGoByAndListedWhole) {
  const std::string deep(1200 * 1000, 'l');
  const std::string mid(200 * 1000, 'm');
  const std::string log = "9103160900000100  " + deep +
                          " ZQ  \r\n"
                          "9103161000000200  " +
                          mid + " WP" + std::string(5000, '\0') +
                          "\r\n"
                          "9103161100000300  " +
                          deep + " Z" + std::string(70000, ' ') +
                          "Q\r\n"
                          "9103170900000400  WP ZQ\r\n";
  const Outputs want = RunDetail(log, {"ZQ", "WP", "Z Q"}, 1, 0, '1');
  const std::string line1 =
      "03-16-91  09:00  00:01:00  " + Upper(deep) + " ZQ\r\n";
  const std::string line2 =
      "03-16-91  10:00  00:02:00  " + Upper(mid) + " WP\r\n";
  EXPECT_NE(want.printed.find(line1), std::string::npos);
  EXPECT_NE(want.printed.find(line2), std::string::npos);
  EXPECT_EQ(want.printed.find("11:00"), std::string::npos)
      << "Z and Q are far apart";
  for (int threads : {2, 8}) {
    for (long long chunk : {1000LL, 300000LL}) {
      const Outputs got =
          RunDetail(log, {"ZQ", "WP", "Z Q"}, threads, chunk, '1');
      EXPECT_TRUE(got.printed == want.printed)
          << threads << " workers, chunks of " << chunk << ": "
          << got.printed.size() << " bytes against " << want.printed.size();
    }
  }
}

}  // namespace
}  // namespace tmx

namespace tmx {
namespace {

// Beyond a few megabytes the matches are kept in a temporary file, read back
// a window at a time for each listing: records that cross the windows'
// edges, the records of other listings passed over (records too long to
// hold among them) and the last record must all come out as one thread
// lists them.
TEST(DetailParallel, MatchesKeptInTheTemporaryFileListAsInOneThread) {
  std::string log;
  const std::string tail(70, 'X');
  for (int i = 0; i < 120000; ++i) {
    std::string command = tail.substr(0, static_cast<size_t>(i % 71));
    if (i % 3 == 0) command += " WP";
    if (i % 5 == 0) command += " ZQ";
    if (i % 40000 == 7) command = std::string(3 << 20, 'L') + " WP";
    log += "9103" + Digits(1 + i / 4000, 2) + Digits(i / 60 % 24, 2) +
           Digits(i % 60, 2) + "000" + Digits(i % 1000, 3) + "  " + command +
           "\r\n";
  }
  const std::vector<std::string> searches = {"ZQ", "X", "WP"};
  const Outputs want = RunDetail(log, searches, 1, 0, '1');
  ASSERT_GT(want.printed.size(), std::size_t{20} << 20);
  EXPECT_EQ(RunDetail(log, searches, 3, 1 << 20, '1').printed, want.printed);
}

// Matches beyond what memory holds go to a temporary file; when that file
// cannot take them (here a file size limit, as on a full disk) the listings
// lack them, and the run says so in one line instead of passing it over.
TEST(DetailParallel, MatchesThatFindNoRoomAreNamedInOneLine) {
  std::string log;
  const std::string tail(40, 'X');
  for (int i = 0; i < 150000; ++i) {
    log += "910301" + Digits(i / 60 % 24, 2) + Digits(i % 60, 2) + "000100  " +
           tail + "\r\n";
  }
  for (bool limited : {false, true}) {
    test::TempDir dir;
    App app;
    Pauses keys;
    app.screen.backend = &keys;
    app.scanThreads = 2;
    app.cfg[1] = "T.LOG";
    app.cfg[2] = "03-01-91";
    app.cfg[3] = "03-31-91";
    app.cfg[SearchSlot(1)] = "X";
    WriteFile("T.LOG", log);
    // The printout itself always has room.
    std::filesystem::create_symlink("/dev/null", "LPT1");
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (limited) {
      rlimit small = old;
      small.rlim_cur = 1 << 20;
      setrlimit(RLIMIT_FSIZE, &small);
    }
    DetailRun(app);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    bool named = false;
    for (const std::string& screen : keys.screens)
      named |= screen.find("DETAIL LISTINGS INCOMPLETE") != std::string::npos;
    EXPECT_EQ(named, limited) << (limited ? "with" : "without") << " the limit";
  }
}

}  // namespace
}  // namespace tmx
