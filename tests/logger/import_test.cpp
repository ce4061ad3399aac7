#include "logger/import.h"

#include <sys/acct.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "logger/import_acct.h"
#include "logger/import_wtmp.h"
#include "logger/import_zsh.h"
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

void ExpectEntries(const ParsedEntries& got, const std::vector<Want>& want) {
  ASSERT_EQ(got.entries.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got.entries[i].start, want[i].start) << i;
    EXPECT_EQ(got.entries[i].elapsed, want[i].elapsed) << i;
    EXPECT_EQ(got.entries[i].command, want[i].command) << i;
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
       {{1773562320, 0, "echo a:b;c"}, {1773562400, 12, "make"}}, 0},
      // A command of several lines: each line but the last ends in a
      // backslash standing for the line break.
      {": 1773562320:3;for i in 1 2\\\ndo echo $i\\\ndone\n: 1773562330:0;pwd\n",
       {{1773562320, 3, "for i in 1 2\ndo echo $i\ndone"},
        {1773562330, 0, "pwd"}}, 0},
      // Metafied bytes: 0x83 then the byte with bit 5 flipped (C-cedilla is
      // C3 87 in UTF-8).
      {": 1773562320:0;echo \xc3\x83\xa7\n", {{1773562320, 0, "echo \xc3\x87"}}, 0},
      // Lines written without EXTENDED_HISTORY, or damaged, have no time.
      {"ls\n: 1773562320:0;pwd\n\n: x:0;cd\n: 1773562321;cd\n",
       {{1773562320, 0, "pwd"}}, 3},
      {"", {}, 0},
  };
  for (const ZshCase& c : cases) {
    SCOPED_TRACE(c.file);
    const ParsedEntries got = ParseZshHistory(c.file);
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
      Bytes(AcctRecord("make", 1773562320, 250.0f)) +      // 2.5 s
      Bytes(AcctRecord("fifteen-chars-x", 1773562321, 0)) +
      Bytes(other) +
      Bytes(AcctRecord("sleep", 1773562322, 3600.0f * 100 * 120)) +
      std::string(10, '\0');  // a record cut off at the end
  const ParsedEntries got = ParseAcct(file);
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
    std::strncpy(u.ut_line, type == BOOT_TIME ? "~" : "pts/0", sizeof u.ut_line);
    u.ut_tv.tv_sec = when;
    ::updwtmp("wtmp", &u);
  };
  add(BOOT_TIME, "reboot", 1773561600);
  add(USER_PROCESS, "someone", 1773561700);
  add(DEAD_PROCESS, "", 1773561800);
  add(BOOT_TIME, "reboot", 1773648000);
  const std::string bytes = ReadFile("wtmp");
  ASSERT_EQ(bytes.size(), 4 * sizeof(utmp));
  const ParsedEntries got = ParseWtmpBoots(bytes);
  ASSERT_EQ(got.entries.size(), 2u);
  EXPECT_TRUE(got.entries[0].switchOn && got.entries[1].switchOn);
  EXPECT_EQ(got.entries[0].start, 1773561600);
  EXPECT_EQ(got.entries[1].start, 1773648000);
  EXPECT_EQ(got.unreadable, 0);
  EXPECT_EQ(ParseWtmpBoots(bytes.substr(0, bytes.size() - 1)).unreadable, 1);
}

TEST(LoggerImportTest, AppendsInTimeOrderAfterTheLastRecord) {
  test::SetTimeZone("UTC0");
  TempDir dir;
  // The log ends at 08:12 on 15 March 2026.
  WriteFile("LOG", "2603150800\r\n2603150812000010  vi\r\n");
  std::vector<ImportEntry> entries = {
      {1773562500, 5, "after, second", false},  // 08:15
      {1773562200, 5, "before", false},         // 08:10
      {1773562320, 7, "same minute", false},    // 08:12
      {1773562440, 0, "", true},                // 08:14, a switch-on
      {1773562260, 5, "before too", false},     // 08:11
      {100, 5, "in 1970", false},
      {1773562600, 5, "  ", false},             // nothing to log
  };
  ImportCounts counts;
  std::string error;
  ASSERT_TRUE(AppendInTimeOrder("LOG", entries, counts, &error)) << error;
  EXPECT_EQ(counts.appended, 3);
  EXPECT_EQ(counts.older, 2);
  EXPECT_EQ(counts.unwritable, 2);
  EXPECT_EQ(ReadFile("LOG"),
            "2603150800\r\n2603150812000010  vi\r\n"
            "2603150812000007  same minute\r\n"
            "2603150814\r\n"
            "2603150815000005  after, second\r\n");
  const std::string summary = ImportSummary("LOG", counts, 4, "lines");
  EXPECT_NE(summary.find("3 records appended to LOG"), std::string::npos);
  EXPECT_NE(summary.find("2 skipped as older than the last record"), std::string::npos);
  EXPECT_NE(summary.find("4 lines not understood"), std::string::npos);
  // One of each is said in the singular.
  ImportCounts one;
  one.appended = 1;
  EXPECT_EQ(ImportSummary("LOG", one, 1, "lines"),
            "tmxlog: 1 record appended to LOG; 1 line not understood");
  EXPECT_EQ(ImportSummary("LOG", one, 1, "records"),
            "tmxlog: 1 record appended to LOG; 1 record not understood");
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
  ASSERT_TRUE(AppendInTimeOrder("LOG", ParseAcct(file).entries, counts, nullptr));
  const auto got = test::ReadLog("LOG");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].command, "MAKE");
  EXPECT_EQ(got[0].time, "0812");
  EXPECT_EQ(got[0].elapsed, 300);
  EXPECT_EQ(got[1].command, "LS");
  EXPECT_EQ(got[2].command, "VI");
  EXPECT_EQ(got[2].elapsed, 60);
  // Importing the same file again adds only what is not older than the log.
  ASSERT_TRUE(AppendInTimeOrder("LOG", ParseAcct(file).entries, counts, nullptr));
  EXPECT_EQ(counts.older, 2);
  EXPECT_EQ(counts.appended, 1);
}

}  // namespace
}  // namespace tmx::logger
