#include "logger/import_atuin.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "logger/input_file.h"

namespace tmx::logger {

namespace {

// How long a read waits while atuin holds a write lock on the database.
constexpr int kBusyMilliseconds = 1000;
constexpr std::int64_t kNanosecondsPerSecond = 1000000000;

// atuin's create_history migration declares timestamp as text, so SQLite
// may hold the number as an integer or as its digits.
std::optional<std::int64_t> Number(sqlite3_stmt* row, int column) {
  switch (sqlite3_column_type(row, column)) {
    case SQLITE_INTEGER: return sqlite3_column_int64(row, column);
    case SQLITE_TEXT: {
      const auto* p =
          reinterpret_cast<const char*>(sqlite3_column_text(row, column));
      const std::string_view s(
          p, static_cast<std::size_t>(sqlite3_column_bytes(row, column)));
      std::int64_t v = 0;
      const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
      if (ec == std::errc() && end == s.data() + s.size() && !s.empty())
        return v;
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

struct Db {
  sqlite3* db = nullptr;
  sqlite3_stmt* stmt = nullptr;
  sqlite3_blob* blob = nullptr;
  ~Db() {
    sqlite3_blob_close(blob);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
  }
};

// The command of the current row, at most kKeepPerLine bytes of it; false
// when the row has none.
bool RowCommand(Db& d, std::string& command) {
  const std::int64_t row = sqlite3_column_int64(d.stmt, 0);
  const auto* type =
      reinterpret_cast<const char*>(sqlite3_column_text(d.stmt, 3));
  const std::string_view kind = type != nullptr ? type : "null";
  if (kind == "integer" || kind == "real") {
    command.assign(reinterpret_cast<const char*>(sqlite3_column_text(d.stmt, 5)),
                   static_cast<std::size_t>(sqlite3_column_bytes(d.stmt, 5)));
    return true;
  }
  if (kind != "text" && kind != "blob") return false;
  const int rc =
      d.blob == nullptr
          ? sqlite3_blob_open(d.db, "main", "history", "command", row, 0,
                              &d.blob)
          : sqlite3_blob_reopen(d.blob, row);
  if (rc != SQLITE_OK) return false;
  const int n = std::min(sqlite3_blob_bytes(d.blob),
                         static_cast<int>(kKeepPerLine));
  command.resize(static_cast<std::size_t>(n));
  return sqlite3_blob_read(d.blob, command.data(), n, 0) == SQLITE_OK;
}

// One row of the history table as an entry, or counted as left out or
// unreadable.
void AddRow(Db& d, ParsedEntries& parsed, std::string& command) {
  const std::int64_t row = sqlite3_column_int64(d.stmt, 0);
  if (sqlite3_column_int(d.stmt, 4) != 0) {
    ++parsed.leftOut;
    return;
  }
  const auto start = Number(d.stmt, 1);
  const auto duration = Number(d.stmt, 2);
  if (!start || *start < 0) {
    NoteUnreadable(parsed, row, "its timestamp is not a number of nanoseconds");
    return;
  }
  if (!duration || !RowCommand(d, command)) {
    NoteUnreadable(parsed, row, "its duration or command is missing");
    return;
  }
  // Rounded to the second; a negative duration is one atuin does not know.
  const std::int64_t elapsed =
      *duration < 0
          ? 0
          : (*duration + kNanosecondsPerSecond / 2) / kNanosecondsPerSecond;
  AddRun(parsed, static_cast<std::time_t>(*start / kNanosecondsPerSecond),
         elapsed, command);
}

}  // namespace

bool ReadAtuin(const std::string& path, ParsedEntries& parsed,
               std::string* error) {
  // The same check as every import: a regular file, found without blocking.
  const int fd = OpenInput(path, error);
  if (fd < 0) return false;
  ::close(fd);
  Db d;
  const auto fail = [&](const char* what) {
    if (error)
      *error = path + ": " + what + " (" +
               (d.db ? sqlite3_errmsg(d.db) : "out of memory") + ")";
    return false;
  };
  if (sqlite3_open_v2(path.c_str(), &d.db, SQLITE_OPEN_READONLY, nullptr) !=
      SQLITE_OK)
    return fail("cannot open the database");
  sqlite3_busy_timeout(d.db, kBusyMilliseconds);
  // deleted_at came with a later migration; older databases lack it.
  bool hasDeleted = false;
  if (sqlite3_prepare_v2(d.db, "SELECT name FROM pragma_table_info('history')",
                         -1, &d.stmt, nullptr) != SQLITE_OK)
    return fail("not an atuin database");
  int rc;
  bool hasTable = false;
  while ((rc = sqlite3_step(d.stmt)) == SQLITE_ROW) {
    hasTable = true;
    const auto* name =
        reinterpret_cast<const char*>(sqlite3_column_text(d.stmt, 0));
    if (name != nullptr && std::string_view(name) == "deleted_at")
      hasDeleted = true;
  }
  if (rc != SQLITE_DONE) return fail("not an atuin database");
  if (!hasTable) {
    if (error)
      *error = path + ": not an atuin database (it has no history table)";
    return false;
  }
  sqlite3_finalize(d.stmt);
  d.stmt = nullptr;
  // In time order, from atuin's index on timestamp; the command itself is
  // read through a blob handle, so a command of any size costs only the
  // part kept of it.
  const std::string query =
      std::string("SELECT rowid, timestamp, duration, typeof(command), ") +
      (hasDeleted ? "deleted_at IS NOT NULL" : "0") +
      ", CASE WHEN typeof(command) IN ('integer', 'real') THEN command END "
      "FROM history ORDER BY timestamp, rowid";
  if (sqlite3_prepare_v2(d.db, query.c_str(), -1, &d.stmt, nullptr) !=
      SQLITE_OK)
    return fail("not an atuin database");
  parsed.leftOutWhy = "left out as deleted in atuin";
  std::string command;
  while ((rc = sqlite3_step(d.stmt)) == SQLITE_ROW) AddRow(d, parsed, command);
  if (rc != SQLITE_DONE) return fail("reading the history table failed");
  return true;
}

}  // namespace tmx::logger
