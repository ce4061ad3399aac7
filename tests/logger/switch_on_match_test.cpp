// One boot or resume gives one switch-on record, whichever of its sources
// wrote or imported theirs first: the resume listener and the journal, the
// shell hook's boot record, the journal's and wtmp's. The journal is a real
// journal file (systemd-journal-remote), the listener's records are written
// by the code its signals run, and the log is read back by tmxreport's
// reader.
#include "logger/switch_on_match.h"

#include <utmp.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "logger/import.h"
#include "logger/import_journal.h"
#include "logger/import_wtmp.h"
#include "logger/journal_fixture.h"
#include "logger/logger_test_support.h"
#include "logger/shell_hooks.h"
#include "logger/sleep_listener.h"
#include "support/test_support.h"

namespace tmx::logger {
namespace {

using tmx::test::ReadFile;
using tmx::test::TempDir;
using tmx::test::WriteFile;

// 15 March 2026 (or the day after) at hh:mm:ss UTC.
std::time_t At(int hh, int mm, int ss, int day = 15) {
  return 1773532800 + (day - 15) * 86400 + hh * 3600 + mm * 60 + ss;
}

// The switch-ons of the log, YYMMDDHHMM each.
std::vector<std::string> SwitchOns() {
  std::vector<std::string> stamps;
  for (const test::ReadBack& r : test::ReadLog("LOG"))
    if (r.kind == RecordKind::SwitchOn) stamps.push_back(r.date + r.time);
  return stamps;
}

std::int64_t Import(ParsedEntries& parsed) {
  ImportCounts counts;
  std::string error;
  EXPECT_TRUE(MergeIntoLog("LOG", parsed, false, counts, &error)) << error;
  return counts.added;
}

std::int64_t ImportJournal(std::size_t budget) {
  ParsedEntries parsed(budget);
  std::string error;
  EXPECT_TRUE(ReadJournalBoots({"", "pc.journal"}, parsed, &error)) << error;
  return Import(parsed);
}

// What a source does, in the order the case lists.
enum class Do {
  Sleep,    // logind: PrepareForSleep(true), at `at`
  Wake,     // logind: PrepareForSleep(false), at `at`
  Import,   // tmxlog import journal
  Hook,     // tmxlog on --boot, with the boot time `at`
  Wtmp,     // tmxlog import wtmp, of a boot record stamped `at`
};
struct Step {
  Do what;
  std::time_t at = 0;
};

struct Case {
  const char* name;
  std::string journal;  // its entries in export format
  std::vector<Step> steps;
  std::vector<std::string> want;  // the log's switch-ons at the end
};

// The boot that the resumes belong to: the kernel started at 08:12:28, the
// journal's first entry two seconds later, the hook's record in the log.
const std::string kLog = "2603150812\r\n";
std::string Boot() {
  return test::JournalEntry(At(8, 12, 30), 2, 'a', "Linux version 6.1");
}
// systemd-sleep's entry of a return from sleep (its monotonic time does not
// matter here).
std::string Resume(std::time_t at) {
  return test::JournalEntry(at, 100, 'a', "System returned from sleep state.",
                            test::kSleepStop);
}

std::string WtmpBoot(std::time_t at) {
  utmp u;
  std::memset(&u, 0, sizeof u);
  u.ut_type = BOOT_TIME;
  std::strncpy(u.ut_user, "reboot", sizeof u.ut_user);
  u.ut_tv.tv_sec = static_cast<std::int32_t>(at);
  return std::string(reinterpret_cast<const char*>(&u), sizeof u);
}

void Run(const Step& step, SleepSnapshot& sleep, std::size_t budget) {
  std::string error;
  switch (step.what) {
    case Do::Sleep: sleep = SnapshotAtSleep("LOG", step.at); break;
    case Do::Wake:
      EXPECT_NE(LogResumeSwitchOn("LOG", step.at, sleep, &error),
                ResumeSwitchOn::Failed)
          << error;
      sleep = {};
      break;
    case Do::Import: ImportJournal(budget); break;
    case Do::Hook:
      EXPECT_NE(LogBootSwitchOn("LOG", step.at, &error), BootSwitchOn::Failed)
          << error;
      break;
    case Do::Wtmp: {
      ParsedEntries parsed(budget);
      ParseWtmpBoots(WtmpBoot(step.at), parsed);
      Import(parsed);
      break;
    }
  }
}

// Runs each case with the sorts in memory and through scratch files; at the
// end, importing the journal once more adds nothing.
void RunCases(const std::vector<Case>& cases, const std::string& log) {
  test::SetTimeZone("UTC0");
  for (const std::size_t budget : {kSortBudget, std::size_t{1}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (budget == 1 ? ", on disk" : ""));
      TempDir dir;
      test::MakeJournal(c.journal, "pc.journal");
      WriteFile("LOG", log);
      SleepSnapshot sleep;
      for (const Step& step : c.steps) Run(step, sleep, budget);
      EXPECT_EQ(SwitchOns(), c.want) << ReadFile("LOG");
      const std::string before = ReadFile("LOG");
      EXPECT_EQ(ImportJournal(budget), 0);
      EXPECT_EQ(ReadFile("LOG"), before);
    }
  }
}

TEST(LoggerSwitchOnMatchTest, OneResumeIsOneSwitchOnWhoeverLogsItFirst) {
  const std::time_t slept = At(10, 0, 0);
  const std::vector<Case> cases = {
      {"same minute, import after the listener",
       Boot() + Resume(At(10, 41, 20)),
       {{Do::Sleep, slept}, {Do::Wake, At(10, 41, 21)}, {Do::Import}},
       {"2603150812", "2603151041"}},
      {"same minute, the listener after the import",
       Boot() + Resume(At(10, 41, 20)),
       {{Do::Sleep, slept}, {Do::Import}, {Do::Wake, At(10, 41, 21)}},
       {"2603150812", "2603151041"}},
      {"across a minute, import after the listener",
       Boot() + Resume(At(10, 41, 59)),
       {{Do::Sleep, slept}, {Do::Wake, At(10, 42, 1)}, {Do::Import}},
       {"2603150812", "2603151042"}},
      {"across a minute, the listener after the import",
       Boot() + Resume(At(10, 41, 59)),
       {{Do::Sleep, slept}, {Do::Import}, {Do::Wake, At(10, 42, 1)}},
       {"2603150812", "2603151041"}},
      {"the listener first by seconds (journald late)",
       Boot() + Resume(At(10, 42, 2)),
       {{Do::Sleep, slept}, {Do::Wake, At(10, 41, 59)}, {Do::Import}},
       {"2603150812", "2603151041"}},
      {"across an hour, a slow post-sleep hook",
       Boot() + Resume(At(10, 59, 50)),
       {{Do::Sleep, slept}, {Do::Wake, At(11, 0, 15)}, {Do::Import}},
       {"2603150812", "2603151100"}},
      {"across midnight, import after the listener",
       Boot() + Resume(At(23, 59, 59)),
       {{Do::Sleep, At(23, 0, 0)}, {Do::Wake, At(0, 0, 2, 16)}, {Do::Import}},
       {"2603150812", "2603160000"}},
      {"across midnight, the listener after the import",
       Boot() + Resume(At(23, 59, 58)),
       {{Do::Sleep, At(23, 0, 0)}, {Do::Import}, {Do::Wake, At(0, 0, 1, 16)}},
       {"2603150812", "2603152359"}},
      {"import run twice", Boot() + Resume(At(10, 41, 59)),
       {{Do::Sleep, slept},
        {Do::Wake, At(10, 42, 1)},
        {Do::Import},
        {Do::Import}},
       {"2603150812", "2603151042"}},
      {"the listener after the import, then imported again",
       Boot() + Resume(At(10, 41, 59)),
       {{Do::Sleep, slept},
        {Do::Import},
        {Do::Wake, At(10, 42, 1)},
        {Do::Import}},
       {"2603150812", "2603151041"}},
      {"two resumes a minute apart, each across a minute",
       Boot() + Resume(At(10, 41, 50)) + Resume(At(10, 42, 58)),
       {{Do::Sleep, slept},
        {Do::Wake, At(10, 42, 1)},
        {Do::Sleep, At(10, 42, 20)},
        {Do::Wake, At(10, 43, 0)},
        {Do::Import}},
       {"2603150812", "2603151042", "2603151043"}},
      {"two resumes a minute apart, the listener alone", Boot(),
       {{Do::Sleep, slept},
        {Do::Wake, At(10, 41, 5)},
        {Do::Sleep, At(10, 41, 40)},
        {Do::Wake, At(10, 42, 10)}},
       {"2603150812", "2603151041", "2603151042"}},
      {"two resumes a minute apart, the journal alone",
       Boot() + Resume(At(10, 41, 5)) + Resume(At(10, 42, 10)),
       {{Do::Import}},
       {"2603150812", "2603151041", "2603151042"}},
      {"two resumes, the listener missed the first",
       Boot() + Resume(At(10, 41, 50)) + Resume(At(10, 42, 30)),
       {{Do::Sleep, At(10, 42, 10)}, {Do::Wake, At(10, 42, 31)}, {Do::Import}},
       {"2603150812", "2603151041", "2603151042"}},
      {"a resume the minute after the boot",
       Boot() + Resume(At(8, 13, 10)),
       {{Do::Sleep, At(8, 12, 50)}, {Do::Wake, At(8, 13, 11)}, {Do::Import}},
       {"2603150812", "2603150813"}},
  };
  RunCases(cases, kLog);
}

TEST(LoggerSwitchOnMatchTest, OneBootIsOneSwitchOnWhoeverLogsItFirst) {
  // A boot whose kernel started at 10:41:58 and whose journal begins three
  // seconds later; wtmp has the service manager's start in between.
  const std::string boot =
      test::JournalEntry(At(10, 42, 1), 3, 'a', "Linux version 6.1");
  const std::vector<Case> cases = {
      {"the hook, then the journal across a minute", boot,
       {{Do::Hook, At(10, 41, 58)}, {Do::Import}},
       {"2603151041"}},
      {"the journal, then the hook", boot,
       {{Do::Import}, {Do::Hook, At(10, 41, 58)}},
       {"2603151042"}},
      {"the hook, then wtmp and the journal", boot,
       {{Do::Hook, At(10, 41, 58)}, {Do::Wtmp, At(10, 42, 0)}, {Do::Import}},
       {"2603151041"}},
      {"the journal, then wtmp (import all)", boot,
       {{Do::Import}, {Do::Wtmp, At(10, 41, 59)}},
       {"2603151042"}},
      {"a journal that starts late in the boot",
       test::JournalEntry(At(10, 43, 20), 82, 'a', "Linux version 6.1"),
       {{Do::Hook, At(10, 41, 58)}, {Do::Import}},
       {"2603151041"}},
      {"two boots 90 s apart, the hook saw the second",
       test::JournalEntry(At(10, 0, 2), 2, 'a', "Linux version 6.1") +
           test::JournalEntry(At(10, 1, 32), 2, 'b', "Linux version 6.1"),
       {{Do::Hook, At(10, 1, 30)}, {Do::Import}},
       {"2603151000", "2603151001"}},
      {"two boots 90 s apart, the hook saw the first",
       test::JournalEntry(At(10, 0, 59), 2, 'a', "Linux version 6.1") +
           test::JournalEntry(At(10, 2, 29), 2, 'b', "Linux version 6.1"),
       {{Do::Hook, At(10, 0, 57)}, {Do::Import}},
       {"2603151000", "2603151002"}},
  };
  RunCases(cases, "");
}

// The spans say which minutes a record may stand in: the resume's reaches
// one minute beside its own at most, the boot's both sides.
TEST(LoggerSwitchOnMatchTest, SpansCoverTheMinutesTheSourcesStampIn) {
  test::SetTimeZone("UTC0");
  const std::time_t resume = At(10, 41, 59);
  EXPECT_EQ(SpanStampKeys(JournalResumeSpan(resume)),
            (std::vector<std::int64_t>{12603151041, 12603151042}));
  EXPECT_EQ(SpanStampKeys(JournalResumeSpan(At(10, 41, 20))),
            (std::vector<std::int64_t>{12603151041}));
  EXPECT_EQ(SpanStampKeys(ListenerResumeSpan(At(10, 42, 1))),
            (std::vector<std::int64_t>{12603151041, 12603151042}));
  EXPECT_EQ(SpanStampKeys(BootSpan(At(10, 41, 58))),
            (std::vector<std::int64_t>{12603151039, 12603151040, 12603151041,
                                       12603151042, 12603151043}));
  EXPECT_LT(kResumeLeadSeconds + kResumeLagSeconds, 60);
  EXPECT_TRUE(SpanStampKeys({100, 200}).empty());  // 1970: no records
}

}  // namespace
}  // namespace tmx::logger
