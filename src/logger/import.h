// What the importers share: entries read from another program's file, and
// appending them to the log in time order.
//
// tmxreport takes the order of the file as the order of time (day counts,
// switch-on periods), so entries are sorted by start time, and those older
// than the last record already in the log are left out and counted.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace tmx::logger {

struct ImportEntry {
  std::time_t start = 0;
  std::int64_t elapsed = 0;
  std::string command;  // UTF-8 as far as the source is; unused for switch-on
  bool switchOn = false;
};

// Entries a parser found, and how many lines or records it could not read.
struct ParsedEntries {
  std::vector<ImportEntry> entries;
  std::int64_t unreadable = 0;
};

struct ImportCounts {
  std::int64_t appended = 0;
  std::int64_t older = 0;     // stamped before the log's last record
  std::int64_t unwritable = 0;  // outside 1980-2079, or an empty command
};

// Sorts the entries by start time (entries of equal start keep their order)
// and appends the ones not older than the log's last record, all in one
// write under the log's lock. False on failure, with the reason in *error;
// nothing is appended then.
bool AppendInTimeOrder(const std::string& logPath,
                       std::vector<ImportEntry> entries, ImportCounts& counts,
                       std::string* error);

// One line for the user: what was appended and what was left out and why.
std::string ImportSummary(const std::string& logPath,
                          const ImportCounts& counts, std::int64_t unreadable,
                          const char* unreadableWhat);

}  // namespace tmx::logger
