#include "logger/import.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "logger/log_file.h"
#include "logger/log_record.h"

namespace tmx::logger {

bool AppendInTimeOrder(const std::string& logPath,
                       std::vector<ImportEntry> entries, ImportCounts& counts,
                       std::string* error) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ImportEntry& a, const ImportEntry& b) {
                     return a.start < b.start;
                   });
  const int fd = OpenLocked(logPath, true);
  if (fd < 0) {
    if (error) *error = logPath + ": " + std::strerror(errno);
    return false;
  }
  // Read under the lock, so no shell appends between this and the write.
  const std::int64_t last = LastStampKey(fd);
  ImportCounts found;
  std::string out;
  for (const ImportEntry& e : entries) {
    const std::optional<std::string> line =
        e.switchOn ? SwitchOnLine(e.start)
                   : RunRecordLine(e.start, e.elapsed, e.command);
    if (!line) {
      ++found.unwritable;
    } else if (LineStampKey(*line) < last) {
      ++found.older;
    } else {
      out += *line;
      ++found.appended;
    }
  }
  struct stat before {};
  const bool measured = ::fstat(fd, &before) == 0;
  bool ok = measured && WriteAll(fd, out);
  if (!ok) {
    if (error) *error = logPath + ": " + std::strerror(errno);
    // A full disk must not leave half a line for the next record to join;
    // if even this fails, there is nothing more to do about it.
    if (measured) {
      const int cut = ::ftruncate(fd, before.st_size);
      (void)cut;
    }
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    if (error) *error = logPath + ": " + std::strerror(errno);
  }
  if (ok) counts = found;
  return ok;
}

namespace {

// "1 record", "2 records": `plural` less its "s" for one.
std::string Counted(std::int64_t n, std::string_view plural) {
  if (n == 1 && plural.ends_with('s')) plural.remove_suffix(1);
  return std::to_string(n) + " " + std::string(plural);
}

}  // namespace

std::string ImportSummary(const std::string& logPath,
                          const ImportCounts& counts, std::int64_t unreadable,
                          const char* unreadableWhat) {
  std::string s = "tmxlog: " + Counted(counts.appended, "records") +
                  " appended to " + logPath;
  if (counts.older > 0)
    s += "; " + std::to_string(counts.older) +
         " skipped as older than the last record in the log";
  if (counts.unwritable > 0)
    s += "; " + std::to_string(counts.unwritable) +
         " skipped without a command or outside the years 1980-2079";
  if (unreadable > 0)
    s += "; " + Counted(unreadable, unreadableWhat) + " not understood";
  return s;
}

}  // namespace tmx::logger
