// atuin's database: made in the test with the schema of atuin's own
// migrations, read read-only, and the records read back by tmxreport's
// reader; and the databases that cannot be read.
#include "logger/import_atuin.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logger/input_file.h"
#include "logger/logger_test_support.h"
#include "support/test_support.h"

namespace tmx::logger {
namespace {

using tmx::test::ReadFile;
using tmx::test::TempDir;
using tmx::test::WriteFile;

// atuin's migrations 20210422143411_create_history.sql,
// 20220806155627_interactive_search_index.sql and
// 20230319185725_deleted_at.sql.
constexpr const char* kSchema = R"SQL(
create table if not exists history (
	id text primary key,
	timestamp text not null,
	duration integer not null,
	exit integer not null,
	command text not null,
	cwd text not null,
	session text not null,
	hostname text not null,

	unique(timestamp, cwd, command)
);
create index if not exists idx_history_timestamp on history(timestamp);
create index if not exists idx_history_command on history(command);
create index if not exists idx_history_command_timestamp on history(command, timestamp);
)SQL";
constexpr const char* kDeletedAt =
    "alter table history add column deleted_at integer;";

void Exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message),
            SQLITE_OK)
      << (message ? message : "") << " in " << sql;
}

// A database as atuin leaves it (WAL mode), with rows as atuin writes them:
// times in nanoseconds, duration -1 while unknown.
void MakeDatabase(const char* path, bool withDeletedAt) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path, &db), SQLITE_OK);
  Exec(db, "pragma journal_mode=wal;");
  Exec(db, kSchema);
  if (withDeletedAt) Exec(db, kDeletedAt);
  const std::string cols =
      "(id, timestamp, duration, exit, command, cwd, session, hostname";
  const std::string extra = withDeletedAt ? ", deleted_at)" : ")";
  const auto row = [&](const char* id, const std::string& ts, const char* dur,
                       const char* cmd, const char* deleted) {
    Exec(db, "insert into history " + cols + extra + " values ('" + id + "', " +
                 ts + ", " + dur + ", 0, '" + cmd +
                 "', '/home/u', 's1', 'pc:u'" +
                 (withDeletedAt ? std::string(", ") + deleted : "") + ");");
  };
  // 15 March 2026 08:12:00 UTC is 1773562320 s.
  row("a", "1773562320000000000", "105400000000", "make all", "null");
  row("b", "1773562380500000000", "-1", "vim notes.txt",
      "null");  // duration unknown
  row("c", "1773562440000000000", "2000000000", "rm secret",
      "1773562450000000000");
  row("d", "'1773562500000000000'", "1000000000", "ls",
      "null");  // stored as text
  row("e", "'yesterday'", "1", "damaged", "null");
  sqlite3_close(db);
}

TEST(LoggerAtuinImportTest, RowsOfAtuinsSchemaReadBack) {
  test::SetTimeZone("UTC0");
  TempDir dir;
  MakeDatabase("history.db", true);
  ParsedEntries parsed;
  std::string error;
  ASSERT_TRUE(ReadAtuin("history.db", parsed, &error)) << error;
  EXPECT_EQ(parsed.leftOut, 1);     // the deleted row
  EXPECT_EQ(parsed.unreadable, 1);  // the damaged one, named by its row
  EXPECT_EQ(parsed.firstUnreadable, 5);
  ImportCounts counts;
  ASSERT_TRUE(MergeIntoLog("LOG", parsed, false, counts, &error)) << error;
  EXPECT_EQ(counts.added, 3);
  const auto got = test::ReadLog("LOG");
  ASSERT_EQ(got.size(), 3u);
  const struct {
    const char *time, *command;
    std::int32_t elapsed;
  } want[] = {{"0812", "MAKE ALL", 105},
              {"0813", "VIM NOTES.TXT", 0},
              {"0815", "LS", 1}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].date, "260315");
    EXPECT_EQ(got[i].time, want[i].time);
    EXPECT_EQ(got[i].command, want[i].command);
    EXPECT_EQ(got[i].elapsed, want[i].elapsed);
  }
  // Read-only: the database file is as it was.
  const std::string before = ReadFile("history.db");
  ParsedEntries again;
  ASSERT_TRUE(ReadAtuin("history.db", again, &error)) << error;
  EXPECT_EQ(ReadFile("history.db"), before);
}

// atuin writes while the import reads: in WAL mode, as atuin keeps it, the
// reader sees what was committed and neither waits nor disturbs the writer.
TEST(LoggerAtuinImportTest, ReadsWhileAtuinWrites) {
  TempDir dir;
  MakeDatabase("history.db", true);
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open("history.db", &writer), SQLITE_OK);
  Exec(
      writer,
      "begin immediate; insert into history values ('w', 1773562900000000000, 1, 0, "
      "'not yet', '/', 's', 'pc', null);");
  ParsedEntries parsed;
  std::string error;
  ASSERT_TRUE(ReadAtuin("history.db", parsed, &error)) << error;
  EXPECT_EQ(parsed.Count(), 3);  // the committed rows only
  Exec(writer, "commit;");
  sqlite3_close(writer);
  ParsedEntries after;
  ASSERT_TRUE(ReadAtuin("history.db", after, &error)) << error;
  EXPECT_EQ(after.Count(), 4);
}

TEST(LoggerAtuinImportTest, DatabasesOfAtuinBeforeDeletedAt) {
  TempDir dir;
  MakeDatabase("old.db", false);
  ParsedEntries parsed;
  std::string error;
  ASSERT_TRUE(ReadAtuin("old.db", parsed, &error)) << error;
  EXPECT_EQ(parsed.Count(), 4);
  EXPECT_EQ(parsed.leftOut, 0);
}

// A command of a megabyte is read only as far as an entry keeps it; one
// stored as a number reads as its digits.
TEST(LoggerAtuinImportTest, LongAndNumericCommands) {
  TempDir dir;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open("big.db", &db), SQLITE_OK);
  Exec(db, kSchema);
  Exec(db,
       "insert into history values ('a', '1773562320000000000', 0, 0, "
       "'make ' || replace(hex(zeroblob(500000)), '00', 'xy'), '', '', '');"
       "insert into history values ('b', '1773562310000000000', 0, 0, 42, "
       "'', '', '');");
  sqlite3_close(db);
  ParsedEntries parsed;
  std::string error;
  ASSERT_TRUE(ReadAtuin("big.db", parsed, &error)) << error;
  const std::vector<test::Entry> got = test::EntriesOf(parsed);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].command, "42");
  EXPECT_EQ(got[1].command.size(), kKeepPerLine);
  EXPECT_EQ(got[1].command.substr(0, 9), "make xyxy");
  EXPECT_EQ(parsed.unreadable, 0);
}

TEST(LoggerAtuinImportTest, WhatCannotBeReadIsOneLineNamingTheFile) {
  TempDir dir;
  WriteFile("text.db",
            "this is not a database, just some text of a few lines\n");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open("other.db", &db), SQLITE_OK);
  Exec(db, "create table notes (x text);");
  sqlite3_close(db);
  MakeDatabase("locked.db", true);
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open("locked.db", &holder), SQLITE_OK);
  Exec(holder,
       "pragma journal_mode=delete; begin exclusive; insert into history "
       "(id, timestamp, duration, exit, command, cwd, session, hostname) "
       "values ('z', 1, 1, 0, 'x', '', '', '');");
  // The file, then what the one line says about it.
  const struct {
    const char *file, *says;
  } cases[] = {{"missing.db", "No such file or directory"},
               {"text.db", "not an atuin database"},
               {"other.db", "not an atuin database (it has no history table)"},
               {"locked.db", "locked"},
               {".", "is a directory"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ParsedEntries parsed;
    std::string error;
    EXPECT_FALSE(ReadAtuin(c.file, parsed, &error));
    EXPECT_EQ(error.rfind(c.file, 0), 0u) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(parsed.Count(), 0);
  }
  sqlite3_close(holder);
}

}  // namespace
}  // namespace tmx::logger
