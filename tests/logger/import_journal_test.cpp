// Boots from real journal files, made in the test by systemd-journal-remote
// from the journal's export format, read back by tmxreport's reader.
#include "logger/import_journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "logger/journal_fixture.h"
#include "logger/logger_test_support.h"
#include "support/test_support.h"

namespace tmx::logger {
namespace {

using tmx::test::TempDir;
using tmx::test::WriteFile;

using test::JournalEntry;
using test::kSleepFailed;
using test::kSleepStart;
using test::kSleepStop;

// Three boots: 15 March 2026 08:12 UTC, one at 23:50 that runs past
// midnight, and 17 March 07:00. The first boot is suspended at 09:00 and
// comes back at 13:30; a suspend at 14:00 fails, so the PC never slept.
// The last boot comes back from hibernation at 08:00.
void MakeJournal(const std::string& file) {
  // The second argument of each entry counts seconds since its boot and stands still while the PC
  // sleeps: from 09:00 (t + 2880) to 13:30 (t + 19080) the wall clock gains 16200 s, but this
  // count gains only 1, from 2882 to 2883. The letter tells the boots apart.
  const std::int64_t t = 1773562320;     // 2026-03-15 08:12:00 UTC
  // 1200 s after this it is 00:10 on 16 March, yet the letter stays 'b', so passing midnight must
  // not count as another boot.
  const std::int64_t late = 1773618600;  // 2026-03-15 23:50:00 UTC
  const std::int64_t next = 1773730800;  // 2026-03-17 07:00:00 UTC
  // Boot 'c' has a kSleepStop with no kSleepStart before it, so a resume has to be recognised from
  // the stop entry alone.
  test::MakeJournal(
      JournalEntry(t, 2, 'a', "Linux version 6.1") +
          JournalEntry(t + 600, 602, 'a', "login") +
          JournalEntry(t + 2880, 2882, 'a',
                       "Entering sleep state 'suspend'...", kSleepStart) +
          JournalEntry(t + 19080, 2883, 'a',
                       "System returned from sleep state.", kSleepStop) +
          JournalEntry(t + 20880, 4683, 'a', "Failed to put system to sleep.",
                       kSleepFailed) +
          JournalEntry(late, 1, 'b', "Linux version 6.1") +
          JournalEntry(late + 1200, 1201, 'b', "after midnight") +
          JournalEntry(late + 3600, 3601, 'b', "shutdown") +
          JournalEntry(next, 3, 'c', "Linux version 6.1") +
          JournalEntry(next + 3600, 3603, 'c',
                       "System returned from sleep state.", kSleepStop),
      file);
}

TEST(LoggerJournalImportTest, OneSwitchOnAtEachBootAndEachResume) {
  test::SetTimeZone("UTC0");
  TempDir dir;
  std::filesystem::create_directory("journal");
  MakeJournal("journal/remote.journal");
  // The same journal is named once as a file and once through its directory; both must give the
  // same five records.
  for (const JournalSource& source :
       {JournalSource{"", "journal/remote.journal"},
        JournalSource{"journal", ""}}) {
    // One of the two names is empty, so joining them shows the one in use.
    SCOPED_TRACE(source.file + source.directory);
    ParsedEntries parsed;
    std::string error;
    ASSERT_TRUE(ReadJournalBoots(source, parsed, &error)) << error;
    // The log is removed before the merge, or the second source would find its five records
    // already there.
    ImportCounts counts;
    ::unlink("LOG");
    ASSERT_TRUE(MergeIntoLog("LOG", parsed, false, counts, &error)) << error;
    EXPECT_EQ(counts.added, 5);
    const auto got = test::ReadLog("LOG");
    // An assertion, because the loop below indexes five records.
    ASSERT_EQ(got.size(), 5u);
    const char* want[][2] = {{"260315", "0812"},
                             {"260315", "1330"},
                             {"260315", "2350"},
                             {"260317", "0700"},
                             {"260317", "0800"}};
    for (std::size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(got[i].kind, RecordKind::SwitchOn) << i;
      EXPECT_EQ(got[i].date, want[i][0]) << i;
      EXPECT_EQ(got[i].time, want[i][1]) << i;
    }
    // The same boots again add nothing.
    ASSERT_TRUE(MergeIntoLog("LOG", parsed, false, counts, &error)) << error;
    // The counts are of this merge alone: MergeIntoLog does not add to the 5 left from the first
    // call.
    EXPECT_EQ(counts.added, 0);
    EXPECT_EQ(counts.already, 5);
  }
}

TEST(LoggerJournalImportTest, WhatIsNoJournalIsOneLine) {
  TempDir dir;
  WriteFile("text.journal", "not a journal at all\n");
  std::filesystem::create_directory("closed");
  ::chmod("closed", 0);
  // The source to read and the text its error must begin with.
  struct Case {
    JournalSource source;
    const char* says;
  };
  std::vector<Case> cases = {
      {{"", "text.journal"}, "text.journal: "},
      {{"", "missing.journal"}, "missing.journal: No such file"},
      {{"missing-dir", ""}, "missing-dir: No such file"},
      {{"", "."}, ". is a directory"}};
  // Root reads any directory.
  if (::geteuid() != 0)
    cases.push_back({{"closed", ""}, "closed: Permission denied"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    ParsedEntries parsed;
    std::string error;
    EXPECT_FALSE(ReadJournalBoots(c.source, parsed, &error));
    // rfind from position 0 can match only at the start, so this is a prefix test. What follows
    // the prefix is left open: for text.journal only the name and the colon are fixed.
    EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  ::chmod("closed", 0700);
}

}  // namespace
}  // namespace tmx::logger
