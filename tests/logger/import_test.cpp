#include "logger/import.h"

#include <sys/acct.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "logger/command_text.h"
#include "logger/import_acct.h"
#include "logger/import_bash.h"
#include "logger/import_wtmp.h"
#include "logger/import_zsh.h"
#include "logger/log_file.h"
#include "logger/log_record.h"
#include "logger/logger_test_support.h"
#include "support/test_support.h"

namespace tmx::logger {
namespace {

using tmx::test::ReadFile;
using tmx::test::TempDir;
using tmx::test::WriteFile;

struct Want {
  std::time_t start;
  std::int64_t elapsed;
  std::string command;
};

void ExpectEntries(ParsedEntries& parsed, const std::vector<Want>& want) {
  const std::vector<test::Entry> got = test::EntriesOf(parsed);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].start, want[i].start) << i;
    EXPECT_EQ(got[i].elapsed, want[i].elapsed) << i;
    EXPECT_EQ(got[i].command, want[i].command) << i;
  }
}

struct ZshCase {
  std::string file;
  std::vector<Want> entries;
  std::int64_t unreadable;
};

TEST(LoggerZshImportTest, ExtendedHistoryEntries) {
  const std::vector<ZshCase> cases = {
      {": 1773562320:5;ls -l\n", {{1773562320, 5, "ls -l"}}, 0},
      {": 1773562320:0;echo a:b;c\n: 1773562400:12;make",
       {{1773562320, 0, "echo a:b;c"}, {1773562400, 12, "make"}},
       0},
      // A command of several lines: each line but the last ends in a
      // backslash standing for the line break.
      {": 1773562320:3;for i in 1 2\\\ndo echo $i\\\ndone\n: 1773562330:0;pwd\n",
       {{1773562320, 3, "for i in 1 2\ndo echo $i\ndone"},
        {1773562330, 0, "pwd"}},
       0},
      // Metafied bytes: 0x83 then the byte with bit 5 flipped (C-cedilla is
      // C3 87 in UTF-8).
      {": 1773562320:0;echo \xc3\x83\xa7\n",
       {{1773562320, 0, "echo \xc3\x87"}},
       0},
      // Lines written without EXTENDED_HISTORY, or damaged, have no time.
      {"ls\n: 1773562320:0;pwd\n\n: x:0;cd\n: 1773562321;cd\n",
       {{1773562320, 0, "pwd"}},
       3},
      {"", {}, 0},
  };
  for (const ZshCase& c : cases) {
    SCOPED_TRACE(c.file);
    ParsedEntries got = ParseZshHistory(c.file);
    ExpectEntries(got, c.entries);
    EXPECT_EQ(got.unreadable, c.unreadable);
  }
}

TEST(LoggerZshImportTest, UnmetafyIsTheInverseOfZshsMetafy) {
  // zsh metafies NUL, 0x83 and the bytes 0x84-0x9f it uses as tokens.
  std::string plain, metafied;
  for (int c = 0; c < 256; ++c) {
    plain += static_cast<char>(c);
    if (c == 0 || (c >= 0x83 && c <= 0x9f)) {
      metafied += '\x83';
      metafied += static_cast<char>(c ^ 0x20);
    } else {
      metafied += static_cast<char>(c);
    }
  }
  EXPECT_EQ(UnmetafyZsh(metafied), plain);
}

acct_v3 AcctRecord(const char* comm, std::uint32_t start, float ticks) {
  acct_v3 r;
  std::memset(&r, 0, sizeof r);
  r.ac_version = 3 | ACCT_BYTEORDER;
  r.ac_btime = start;
  r.ac_etime = ticks;
  std::strncpy(r.ac_comm, comm, sizeof r.ac_comm);
  return r;
}

std::string Bytes(const acct_v3& r) {
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

TEST(LoggerAcctImportTest, RecordsOfTheKernelLayout) {
  acct_v3 other = AcctRecord("old", 1773562300, 100);
  other.ac_version = 2;
  const std::string file =
      Bytes(AcctRecord("make", 1773562320, 250.0f)) +  // 2.5 s
      Bytes(AcctRecord("fifteen-chars-x", 1773562321, 0)) + Bytes(other) +
      Bytes(AcctRecord("sleep", 1773562322, 3600.0f * 100 * 120)) +
      std::string(10, '\0');  // a record cut off at the end
  ParsedEntries got = ParseAcct(file);
  ExpectEntries(got, {{1773562320, 3, "make"},
                      {1773562321, 0, "fifteen-chars-x"},
                      {1773562322, 432000, "sleep"}});
  EXPECT_EQ(got.unreadable, 2);
}

TEST(LoggerWtmpImportTest, BootRecordsWrittenByTheCLibrary) {
  TempDir dir;
  WriteFile("wtmp", "");  // updwtmp appends only to a file that exists
  const auto add = [](short type, const char* user, std::int32_t when) {
    utmp u;
    std::memset(&u, 0, sizeof u);
    u.ut_type = type;
    std::strncpy(u.ut_user, user, sizeof u.ut_user);
    std::strncpy(u.ut_line, type == BOOT_TIME ? "~" : "pts/0",
                 sizeof u.ut_line);
    u.ut_tv.tv_sec = when;
    ::updwtmp("wtmp", &u);
  };
  add(BOOT_TIME, "reboot", 1773561600);
  add(USER_PROCESS, "someone", 1773561700);
  add(DEAD_PROCESS, "", 1773561800);
  add(BOOT_TIME, "reboot", 1773648000);
  const std::string bytes = ReadFile("wtmp");
  ASSERT_EQ(bytes.size(), 4 * sizeof(utmp));
  ParsedEntries parsed = ParseWtmpBoots(bytes);
  const std::vector<test::Entry> got = test::EntriesOf(parsed);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].switchOn && got[1].switchOn);
  EXPECT_EQ(got[0].start, 1773561600);
  EXPECT_EQ(got[1].start, 1773648000);
  EXPECT_EQ(parsed.unreadable, 0);
  EXPECT_EQ(ParseWtmpBoots(bytes.substr(0, bytes.size() - 1)).unreadable, 1);
}

// With the sorts' budget so small that every entry and record goes through
// a scratch file, and with entries all in memory.
class LoggerMergeTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LoggerMergeTest, MergesInTimeOrderKeepingTheLogsRecords) {
  test::SetTimeZone("UTC0");
  TempDir dir;
  // Records before, between and after the imported ones; a short record,
  // one in lower case, and one with blanks before its stamp.
  const std::string before = "2603150800\r\n2603150810000010  vi, x\r\n";
  // A line without a stamp stays where it is; "before" goes in after it,
  // just before the first record stamped later.
  const std::string junk = "junk\r\n";
  const std::string between = "  2603150812000001  Make\r\n";
  const std::string after = "2603150820000005  ls\r\n";
  WriteFile("LOG", before + junk + between + after);
  ParsedEntries entries(GetParam());
  AddRun(entries, 1773562500, 5, "after, second");  // 08:15
  AddRun(entries, 1773562200, 5, "before");         // 08:10, after vi
  AddRun(entries, 1773562320, 7, "make");           // 08:12, in the log already
  AddSwitchOn(entries, 1773562440);                 // 08:14
  AddRun(entries, 1773561540, 5, "first");          // 07:59
  AddRun(entries, 1773562800, 9, "last");           // 08:20, after ls
  AddRun(entries, 100, 5, "in 1970");
  AddRun(entries, 1773562600, 5, "  ");  // nothing to log
  ImportCounts counts;
  std::string error;
  ASSERT_TRUE(MergeIntoLog("LOG", entries, false, counts, &error)) << error;
  EXPECT_EQ(counts.added, 5);
  EXPECT_EQ(counts.already, 1);
  EXPECT_EQ(counts.unwritable, 2);
  EXPECT_EQ(ReadFile("LOG"), "2603150759000005  first\r\n" + before + junk +
                                 "2603150810000005  before\r\n" + between +
                                 "2603150814\r\n"
                                 "2603150815000005  after; second\r\n" +
                                 after + "2603150820000009  last\r\n");
  ParsedEntries parsed;
  parsed.unreadable = 4;
  const std::string summary =
      ImportSummary("LOG", counts, parsed, "line", false);
  EXPECT_NE(summary.find("5 records added to LOG"), std::string::npos)
      << summary;
  EXPECT_NE(summary.find("1 skipped as already in the log"), std::string::npos)
      << summary;
  EXPECT_NE(summary.find("4 lines not understood"), std::string::npos)
      << summary;
  parsed.unreadable = 1;
  parsed.leftOut = 2;
  parsed.leftOutWhy = "left out without a timestamp";
  const std::string one = ImportSummary("LOG", counts, parsed, "line", true);
  EXPECT_NE(one.find("1 line not understood"), std::string::npos) << one;
  EXPECT_NE(one.find("2 left out without a timestamp"), std::string::npos)
      << one;
  EXPECT_NE(one.find("would be added to LOG"), std::string::npos) << one;

  // The same again adds nothing and leaves the file as it is.
  const std::string merged = ReadFile("LOG");
  ASSERT_TRUE(MergeIntoLog("LOG", entries, false, counts, &error)) << error;
  EXPECT_EQ(counts.added, 0);
  EXPECT_EQ(counts.already, 6);
  EXPECT_EQ(ReadFile("LOG"), merged);
}

// Two records of the log (one in lower case) stand for two of three equal
// entries of one minute: the first two in time order; the third goes in.
TEST_P(LoggerMergeTest, EachRecordOfTheLogStandsForOneEntry) {
  test::SetTimeZone("UTC0");
  TempDir dir;
  const std::string log =
      "2603150812000009  LS\r\n2603150812000008  ls\r\n2603150900\r\n";
  WriteFile("LOG", log);
  ParsedEntries entries(GetParam());
  AddRun(entries, 1773562340, 3, "ls");
  AddRun(entries, 1773562320, 1, "ls");
  AddRun(entries, 1773562330, 2, "ls");
  AddRun(entries, 1773562330, 4, "pwd");
  ImportCounts counts;
  std::string error;
  ASSERT_TRUE(MergeIntoLog("LOG", entries, false, counts, &error)) << error;
  EXPECT_EQ(counts.added, 2);
  EXPECT_EQ(counts.already, 2);
  EXPECT_EQ(ReadFile("LOG"), "2603150812000009  LS\r\n2603150812000008  ls\r\n"
                             "2603150812000004  pwd\r\n"
                             "2603150812000003  ls\r\n2603150900\r\n");
  ASSERT_TRUE(MergeIntoLog("LOG", entries, true, counts, &error)) << error;
  EXPECT_EQ(counts.added, 0);
  EXPECT_EQ(counts.already, 4);
}

INSTANTIATE_TEST_SUITE_P(Budgets, LoggerMergeTest,
                         ::testing::Values(kSortBudget, std::size_t{1}));

TEST(LoggerImportTest, TheMergedLogKeepsItsModeAndItsLink) {
  test::SetTimeZone("UTC0");
  TempDir dir;
  WriteFile("REAL", "2603150800\r\n");
  ::chmod("REAL", 0640);
  ASSERT_EQ(::symlink("REAL", "LINK"), 0);
  ParsedEntries entries;
  AddRun(entries, 1773562320, 1, "ls");
  ImportCounts counts;
  std::string error;
  ASSERT_TRUE(MergeIntoLog("LINK", entries, false, counts, &error)) << error;
  struct stat st {};
  ASSERT_EQ(::lstat("LINK", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat("REAL", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(ReadFile("REAL"), "2603150800\r\n2603150812000001  ls\r\n");
  // Nothing that could go in: no log is made.
  ParsedEntries none;
  AddRun(none, 100, 1, "in 1970");
  ASSERT_TRUE(MergeIntoLog("NEW", none, false, counts, &error)) << error;
  EXPECT_EQ(counts.unwritable, 1);
  EXPECT_FALSE(std::filesystem::exists("NEW"));
}

// Commands whose record a second masking would change: the comma's
// stand-in ends a command, so on the record `set -x API_TOKEN` begins one;
// and a rule of the user's that eats the character before a mask, so a
// line never settles and is cut at its first change. Each importer and
// `tmxlog run` write the command masked once, and the same import again
// finds each record as it stands and adds nothing.
TEST(LoggerImportTest, EachCommandIsMaskedOnceWhereverItComesFrom) {
  test::SetTimeZone("UTC0");
  TempDir dir;
  WriteFile("redact.rules", "eat .\\*\\*\\*\\*\n");
  ASSERT_EQ(::chmod("redact.rules", 0600), 0);
  const Redactor builtin = BuiltinRedactor();
  const Redactor eating = LoadRedactor("redact.rules");
  ASSERT_EQ(eating.warning, "");
  const struct {
    const Redactor& rules;
    std::string typed;
  } cases[] = {
      {builtin, "printf %s,set -x API_TOKEN abc123def"},
      {eating, "mysql -pHunter2 db"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string once = CommandText(c.typed, c.rules);
    ASSERT_NE(CommandText(once, c.rules), once);  // else this proves nothing
    const std::string record = "2603150812000000  " + once + "\r\n";
    ParsedEntries (*parse[])(std::string_view) = {ParseBashHistory,
                                                  ParseZshHistory};
    const std::string histories[] = {"#1773562320\n" + c.typed + "\n",
                                     ": 1773562320:0;" + c.typed + "\n"};
    for (int i = 0; i < 2; ++i) {
      ::unlink("LOG");
      ImportCounts counts;
      std::string error;
      for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(MergeIntoLog("LOG", parse[i](histories[i]), false, counts,
                                 &error, nullptr, c.rules))
            << error;
        EXPECT_EQ(counts.added, round == 0 ? 1 : 0) << i;
        EXPECT_EQ(ReadFile("LOG"), record) << i;
      }
    }
    EXPECT_EQ(RunRecordLine(1773562320, 0, c.typed, c.rules), record);
  }
  // A record written before masking is still found as its entry's.
  WriteFile("LOG", "2603150812000009  mysql -pHunter2 db\r\n");
  ImportCounts counts;
  ASSERT_TRUE(MergeIntoLog("LOG",
                           ParseBashHistory("#1773562320\nmysql -pHunter2 db\n"),
                           false, counts, nullptr, nullptr, eating));
  EXPECT_EQ(counts.already, 1);
  EXPECT_EQ(counts.added, 0);
}

TEST(LoggerImportTest, ProcessesEndingOutOfOrderAreLoggedByStart) {
  test::SetTimeZone("UTC0");
  TempDir dir;
  // The kernel writes a record when a process ends: the long build that
  // started first comes last in the file.
  const std::string file = Bytes(AcctRecord("ls", 1773562380, 10)) +
                           Bytes(AcctRecord("vi", 1773562440, 6000)) +
                           Bytes(AcctRecord("make", 1773562320, 30000));
  ImportCounts counts;
  ASSERT_TRUE(MergeIntoLog("LOG", ParseAcct(file), false, counts, nullptr));
  const auto got = test::ReadLog("LOG");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].command, "MAKE");
  EXPECT_EQ(got[0].time, "0812");
  EXPECT_EQ(got[0].elapsed, 300);
  EXPECT_EQ(got[1].command, "LS");
  EXPECT_EQ(got[2].command, "VI");
  EXPECT_EQ(got[2].elapsed, 60);
  // Importing the same file again adds nothing.
  ASSERT_TRUE(MergeIntoLog("LOG", ParseAcct(file), false, counts, nullptr));
  EXPECT_EQ(counts.already, 3);
  EXPECT_EQ(counts.added, 0);
}

}  // namespace
}  // namespace tmx::logger
