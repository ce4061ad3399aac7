/*
 * Feeds switch-on and program records into a SwitchOnState, finishes the usage file from it, and
 * compares the file byte for byte. A period reaches the file only once a later switch-on has
 * closed it, so the last one in the records is not listed. The state carries over between feeds
 * until ResetSwitchOn clears it. An OutputGuard decides whether the file may be written and
 * collects the warnings.
 */
#include "engine/switch_on.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "logdata/date_time.h"
#include "support/switch_on_feed.h"
#include "support/test_support.h"

namespace tmx {
namespace {

using test::FeedSwitchOns;
using test::kUsageListHeading;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Works in the current directory, so the caller needs a TempDir in force. A missing file comes
// back as a marker text, which makes the comparison fail with a readable message.
std::string UsageFile(const std::vector<std::string>& records) {
  SwitchOnState s;
  FeedSwitchOns(s, records);
  OutputGuard guard;
  FinishUsageFile(s, guard);
  EXPECT_TRUE(guard.warnings.empty());
  return std::filesystem::exists(kUsageFileName) ? ReadFile(kUsageFileName)
                                                 : "<no file>";
}

TEST(UsageFile, OneLinePerFinishedSwitchOnPeriod) {
  struct Case {
    const char* what;
    std::vector<std::string> records;
    std::string lines;  // after the heading
  };
  // In the first case the durations 000145 and 001500 are 105 and 900 seconds, together 1005,
  // which print as 16 whole minutes. The period ends at 10:00, the time of its last program
  // record, and not at the next switch-on.
  const std::vector<Case> cases = {
      {"two hours with 1005 seconds of programs",
       {"9103150800", "9103150812000145 WP LETTER.DOC",
        "9103151000001500 LOTUS", "9103160805"},
       "  03/15/91 @ 08:00   03/15/91 @ 10:00   0002:00   0000:16   0001:44\r\n"},
      {"past midnight",
       {"9103152200", "9103160130000000 DIR", "9103160900"},
       "  03/15/91 @ 22:00   03/16/91 @ 01:30   0003:30   0000:00   0003:30\r\n"},
      {"in use longer than switched on",
       {"9103150800", "9103150810001320 WP", "9103150900"},
       "  03/15/91 @ 08:00   03/15/91 @ 08:10   0000:10   0000:13   0000:-2\r\n"},
      {"the switched-off time is the switch-on of the record before",
       {"9103150800", "9103150930", "9103151000001000 WP", "9103151100"},
       "  03/15/91 @ 08:00   03/15/91 @ 08:00   0000:00   0000:00   0000:00\r\n"
       "  03/15/91 @ 09:30   03/15/91 @ 10:00   0000:30   0000:10   0000:20\r\n"},
      {"programs before the first switch-on are dropped",
       {"9103140900003000 WP", "9103150800", "9103150900000100 WP",
        "9103151000"},
       "  03/15/91 @ 08:00   03/15/91 @ 09:00   0001:00   0000:01   0000:59\r\n"},
      {"across the century",
       {"9912312300", "0001010030000000 WP", "0001010900"},
       "  12/31/99 @ 23:00   01/01/00 @ 00:30   0001:30   0000:00   0001:30\r\n"},
      {"a 2026 day",
       {"2603150800", "2603151200020000 BACKUP", "2603151300"},
       "  03/15/26 @ 08:00   03/15/26 @ 12:00   0004:00   0002:00   0002:00\r\n"},
      {"one switch-on: the heading only",
       {"9103140900003000 WP", "9103150800", "9103150900000100 WP"},
       ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string file = UsageFile(c.records);
    EXPECT_EQ(file, kUsageListHeading + "\r\n" + c.lines) << c.what;
    // Starts behind the heading and its two-byte line end, then steps from line to line. Each must
    // be 67 characters wide, the line end not counted.
    for (std::size_t at = kUsageListHeading.size() + 2; at < file.size();
         at = file.find("\r\n", at) + 2) {
      EXPECT_EQ(file.find("\r\n", at) - at, 67u) << c.what;
    }
  }
}

TEST(UsageFile, ReplacesTheOldFileAndLeavesNothingElse) {
  TempDir dir;
  // The old file is far longer than the new one, so any of it left behind would show in the
  // comparison.
  WriteFile(kUsageFileName, std::string(4000, 'x'));
  EXPECT_EQ(UsageFile({"9103150800"}), kUsageListHeading + "\r\n");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    names.push_back(e.path().filename().string());
  }
  // The directory must hold the usage file alone, with no temporary file beside it.
  EXPECT_EQ(names, std::vector<std::string>{kUsageFileName});
}

TEST(UsageFile, AResetRunStartsAfresh) {
  TempDir dir;
  SwitchOnState s;
  FeedSwitchOns(s, {"9103150800", "9103150900000100 WP"});
  // The period of 15 March is still open here. Without the reset, the switch-on of 16 March would
  // close it and add a second line.
  ResetSwitchOn(s);  // the next run, before the first one finished its file
  FeedSwitchOns(s, {"9103160800", "9103160900000200 WP", "9103161000"});
  OutputGuard guard;
  FinishUsageFile(s, guard);
  EXPECT_TRUE(s.written);
  EXPECT_EQ(
      ReadFile(kUsageFileName),
      kUsageListHeading + "\r\n" +
          "  03/16/91 @ 08:00   03/16/91 @ 09:00   0001:00   0000:02   0000:58\r\n");
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST(UsageFile, NeverReplacesTheLog) {
  TempDir dir;
  WriteFile(kUsageFileName, "9103150800\r\n9103160800\r\n");
  SwitchOnState s;
  FeedSwitchOns(s, {"9103150800", "9103160800"});
  // The first list names the files that must not be overwritten; here the log itself bears the
  // usage file's name.
  OutputGuard guard{{kUsageFileName}, {}, {}};
  FinishUsageFile(s, guard);
  EXPECT_FALSE(s.written);
  // The refusal has to come before anything is written, so the log keeps its bytes.
  EXPECT_EQ(ReadFile(kUsageFileName), "9103150800\r\n9103160800\r\n");
  EXPECT_EQ(
      guard.warnings,
      std::vector<std::string>{
          "USAGE FILE NOT WRITTEN: TMXUSE.DAT IS THE SAME FILE AS TMXUSE.DAT"});
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace tmx
