// Cleaning a log that was written before its secrets were masked (or an
// archive a purge made of it): every record's command line is masked by the
// same rules as a new one (redact.h), and nothing else of the file changes.
//
// The log is read and rewritten under its exclusive lock, the one every
// append and the purge take: the new content goes to a temporary file
// beside it, is synced and renamed over it (files/safe_file.h), and only
// then is the lock let go, so an append waiting meanwhile goes into the new
// log and none is lost. A kill at any moment leaves the old log or the new
// one, each whole. A log in which nothing is to be masked is not written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "logger/redact.h"

namespace tmx::logger {

// Lines longer than this are masked a piece at a time, each cut after a
// blank where there is one, so memory stays bounded on any line.
constexpr std::size_t kRedactPieceBytes = 1024 * 1024;

struct RedactCounts {
  std::int64_t records = 0;  // non-empty lines read
  std::int64_t masked = 0;   // lines in which something was masked
  std::vector<std::int64_t> perRule;  // masked lines, by rule number
};

// One physical line of a log (without its line end), masked: the command
// part of a record (from its 19th character), or the whole of a line that
// is no record. *rules gets the rules that masked something.
std::string RedactLogLine(const Redactor& redactor, std::string_view line,
                          std::vector<std::uint16_t>* rules);

// Masks the log at path in place, or with dryRun only counts. A log that
// is missing or not a regular file is refused, and so is a purge file whose
// purge is not finished (its ".purge-pending" note beside it): finishing it
// cuts the file back to a length noted before. An interrupted purge of the
// log itself is finished first, as for every writer (OpenLocked; what was
// done in *notice). False on failure, with one line in *error; the log is
// unchanged then.
bool RedactLogFile(const std::string& path, const Redactor& redactor,
                   bool dryRun, RedactCounts& counts, std::string* error,
                   std::string* notice = nullptr);

}  // namespace tmx::logger
