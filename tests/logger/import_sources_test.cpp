// The table of import sources: every row is named in the usage and found by
// its name, each reads its own kind of file by its own way, and `import all`
// finds the histories at their usual places in its order.
#include "logger/import_sources.h"

#include <sqlite3.h>
#include <sys/acct.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "logger/logger_test_support.h"
#include "support/test_support.h"

namespace tmx::logger {
namespace {

using tmx::test::TempDir;
using tmx::test::WriteFile;

// Checks the rules that hold between the fields of a row, so a new row that is filled in
// inconsistently fails here under its own name.
TEST(LoggerImportSourcesTest, EveryRowIsInTheUsageAndFoundByItsName) {
  const std::string usage = ImportUsageLines();
  const std::string known = KnownSourcesText();
  // The ranks seen so far; insert reports false for a rank that two rows share, which would leave
  // their order in `import all` undecided.
  std::set<int> turns;
  for (const ImportSource& row : ImportSources()) {
    const std::string kind(row.kind);
    // Compares addresses: the lookup must return the row of the table itself, not a copy.
    EXPECT_EQ(FindImportSource(kind), &row) << kind;
    EXPECT_NE(usage.find("       tmxlog import " + kind + " " +
                         std::string(row.synopsis) + " [IMPORT OPTIONS]\n"),
              std::string::npos)
        << kind;
    EXPECT_NE(known.find(kind), std::string::npos) << kind;
    // One way of reading each.
    EXPECT_EQ((row.readItself != nullptr) + (row.parseLines != nullptr) +
                  (row.parseRecords != nullptr),
              1)
        << kind;
    // Fixed-size records can be cut from a file only if their size is known, so the two fields are
    // set together or not at all.
    EXPECT_EQ(row.parseRecords != nullptr, row.recordSize != nullptr) << kind;
    // A row with a usual place needs a base directory to look for it in.
    if (row.usualByDefault || row.allRank > 0) {
      EXPECT_NE(row.base, Base::None) << kind;
    }
    if (row.allRank > 0) {
      EXPECT_TRUE(turns.insert(row.allRank).second) << kind;
    }
  }
  // "all" is accepted by the command but is no row of the table, and a name must match in full:
  // "zsh" does not find "zsh-history".
  EXPECT_EQ(FindImportSource("all"), nullptr);
  EXPECT_EQ(FindImportSource("zsh"), nullptr);
  EXPECT_EQ(known,
            "atuin, fish, bash, zsh-history, journal, wtmp, acct, "
            "activitywatch and all");
  // Taking the text from the last match to the end also proves that the line for `all` closes the
  // usage.
  EXPECT_EQ(usage.substr(usage.rfind("       tmxlog import all")),
            "       tmxlog import all [IMPORT OPTIONS]\n");
}

// 15 March 2026 08:12:00 UTC.
constexpr std::time_t kAt = 1773562320;

// One process record as raw bytes in the machine's own layout. Zeroing it first leaves the elapsed
// time and all other unset fields at 0.
std::string AcctFile() {
  acct_v3 r;
  std::memset(&r, 0, sizeof r);
  // The version byte also carries the byte order; import_test.cpp shows a record with another
  // version counted as unreadable.
  r.ac_version = 3 | ACCT_BYTEORDER;
  r.ac_btime = kAt;
  std::strncpy(r.ac_comm, "make", sizeof r.ac_comm);
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

// One boot record as raw bytes, with the user "reboot" and the line "~" that mark a boot in wtmp.
std::string WtmpFile() {
  utmp u;
  std::memset(&u, 0, sizeof u);
  u.ut_type = BOOT_TIME;
  std::strncpy(u.ut_user, "reboot", sizeof u.ut_user);
  std::strncpy(u.ut_line, "~", sizeof u.ut_line);
  u.ut_tv.tv_sec = kAt;
  return std::string(reinterpret_cast<const char*>(&u), sizeof u);
}

// Makes a history of one row. Its times are in nanoseconds: 1773562320000000000 is kAt, and
// 5000000000 is a duration of 5 s.
void MakeAtuinDatabase(const char* path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path, &db), SQLITE_OK);
  const char* sql =
      "create table history (id text primary key, timestamp text not null,"
      " duration integer not null, exit integer not null, command text not "
      "null, cwd text not null, session text not null, hostname text not "
      "null);"
      "insert into history values ('a', 1773562320000000000, 5000000000, 0,"
      " 'make', '/home/u', 's1', 'pc:u');";
  // Not an assertion, so that the database is closed even when the statements fail.
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// Writes one entry in the export format, where times are in microseconds (2000000 is 2 s after
// boot) and an empty line ends the entry, then has systemd-journal-remote turn it into a journal
// at path.
void MakeJournalFile(const char* path) {
  WriteFile(
      "boot.export",
      "__REALTIME_TIMESTAMP=" + std::to_string(kAt * 1000000) +
          "\n__MONOTONIC_TIMESTAMP=2000000\n_BOOT_ID=" + std::string(32, 'a') +
          "\n_HOSTNAME=pc\nMESSAGE=Linux version 6.1\n\n");
  // The path goes into a shell command unquoted, so it must hold no blanks or characters special
  // to the shell.
  const std::string command =
      std::string("/usr/lib/systemd/systemd-journal-remote -o ") + path +
      " boot.export 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// One window event of 60 s; its timestamp is kAt written as UTC text.
std::string ActivityWatchFile() {
  return R"({"buckets": {"aw-watcher-window_pc": {"id": "aw-watcher-window_pc",
    "type": "currentwindow", "events": [{"id": 1,
    "timestamp": "2026-03-15T08:12:00Z", "duration": 60,
    "data": {"app": "Emacs", "title": "notes.org"}}]}}})";
}

// Each row reads a small file of its own kind into one entry; a history
// without durations is the one whose elapsed time is estimated.
TEST(LoggerImportSourcesTest, EachSourceReadsItsOwnKindOfFile) {
  TempDir dir;
  test::SetTimeZone("UTC0");
  struct Case {
    const char* kind;
    std::function<void()> make;  // writes the file "input"
    bool switchOn;
  };
  const Case cases[] = {
      {"atuin", [] { MakeAtuinDatabase("input"); }, false},
      {"fish", [] { WriteFile("input", "- cmd: make\n  when: 1773562320\n"); },
       false},
      {"bash", [] { WriteFile("input", "#1773562320\nmake\n"); }, false},
      {"zsh-history", [] { WriteFile("input", ": 1773562320:5;make\n"); },
       false},
      {"journal", [] { MakeJournalFile("input.journal"); }, true},
      {"wtmp", [] { WriteFile("input", WtmpFile()); }, true},
      {"acct", [] { WriteFile("input", AcctFile()); }, false},
      {"activitywatch", [] { WriteFile("input", ActivityWatchFile()); }, false},
  };
  std::set<std::string> tried;
  for (const Case& c : cases) {
    // Clears the last case's file, so that no maker builds on it and no reader takes it for its
    // own; a missing file is no error here.
    std::filesystem::remove("input");
    c.make();
    const ImportSource* row = FindImportSource(c.kind);
    ASSERT_NE(row, nullptr) << c.kind;
    Source source{c.kind, "input", {}, row->unit};
    // A journal is named by its directory or file pair, not by path, which therefore stays empty.
    if (row->naming == Naming::Journal)
      source = {c.kind, "", {"", "input.journal"}, row->unit};
    ParsedEntries parsed;
    std::string error;
    ASSERT_TRUE(ReadSource(source, parsed, 600, error))
        << c.kind << ": " << error;
    const std::vector<test::Entry> got = test::EntriesOf(parsed);
    ASSERT_EQ(got.size(), 1u) << c.kind;
    // Every input above encodes the same instant in its own unit or notation, so one value checks
    // all the conversions.
    EXPECT_EQ(got[0].start, kAt) << c.kind;
    EXPECT_EQ(got[0].switchOn, c.switchOn) << c.kind;
    // A cap of 0 is valid, so it is the sign of gapCap that tells whether an estimate was asked
    // for; rows that bring their own durations must leave it negative.
    EXPECT_EQ(parsed.gapCap >= 0, row->estimateElapsed) << c.kind;
    tried.insert(c.kind);
  }
  // A row added to the table without a case above fails here.
  for (const ImportSource& row : ImportSources())
    EXPECT_TRUE(tried.count(std::string(row.kind))) << row.kind << " untried";
}

// A variable of the environment set for one test.
struct Env {
  const char* name;
  std::string saved;
  // Tells a variable that was unset from one set to an empty value, so that the destructor can
  // unset it again.
  bool had;
  Env(const char* n, const std::string& value) : name(n) {
    const char* old = std::getenv(n);
    had = old != nullptr;
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    if (had) saved = old;
    ::setenv(n, value.c_str(), 1);
  }
  ~Env() {
    if (had) {
      ::setenv(name, saved.c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
};

TEST(LoggerImportSourcesTest, ImportAllFindsTheHistoriesInItsOrder) {
  TempDir dir;
  const std::string home = std::filesystem::current_path().string();
  // Both variables point into the temporary directory, so the histories of whoever runs the test
  // are not found.
  Env homeVar("HOME", home);
  Env dataVar("XDG_DATA_HOME", home + "/data");
  std::filesystem::create_directories("data/atuin");
  std::filesystem::create_directories("data/fish");
  WriteFile(".bash_history", "ls\n");
  WriteFile(".zsh_history", ": 1773562320:0;ls\n");
  WriteFile("data/fish/fish_history", "- cmd: ls\n  when: 1773562320\n");
  std::vector<Source> found = SourcesFound();
  // At least 3 and not exactly 3, because the machine's own journal and wtmp may follow.
  ASSERT_GE(found.size(), 3u);
  // The files were written in the order bash, zsh, fish, so this order comes from the table's
  // ranks.
  EXPECT_EQ(found[0].kind, "fish");
  EXPECT_EQ(found[0].path, home + "/data/fish/fish_history");
  EXPECT_EQ(found[1].kind, "zsh-history");
  EXPECT_EQ(found[1].path, home + "/.zsh_history");
  EXPECT_EQ(found[2].kind, "bash");
  EXPECT_EQ(found[2].unit, std::string("line"));
  // Added only now, to show that a missing history is passed over and that a new one takes its
  // rank: atuin comes first and bash moves from index 2 to 3.
  MakeAtuinDatabase("data/atuin/history.db");
  found = SourcesFound();
  ASSERT_GE(found.size(), 4u);
  EXPECT_EQ(found[0].kind, "atuin");
  EXPECT_EQ(found[0].unit, std::string("row"));
  EXPECT_EQ(found[3].kind, "bash");
  // Then the boots this machine keeps, the journal before wtmp.
  std::vector<std::string> rest;
  for (std::size_t i = 4; i < found.size(); ++i) rest.push_back(found[i].kind);
  // Either source may be absent on this machine, so four results pass; wtmp ahead of journal does
  // not.
  EXPECT_TRUE(rest.empty() || rest == std::vector<std::string>{"wtmp"} ||
              rest == (std::vector<std::string>{"journal", "wtmp"}) ||
              rest == std::vector<std::string>{"journal"});
  // A history is not found as a directory of its name.
  std::filesystem::remove(".bash_history");
  std::filesystem::create_directory(".bash_history");
  for (const Source& s : SourcesFound()) EXPECT_NE(s.kind, "bash");
}

}  // namespace
}  // namespace tmx::logger
