// The program runs of the log in the settings' date range, each with its
// category and every match string found in it: what --explain, --check and
// --uncategorised count. Read with the program's one log reader, kept in the
// range by its one range test and classified by the report's own
// classifier, so every figure is the one the usage report gives.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_store.h"
#include "config/report_settings.h"
#include "engine/match_table.h"

namespace tmx {

// A record's characters 1-16 are the date, time and elapsed digits; the
// command line starts at character 19 (kCommandStart, log_reader.h).
inline constexpr size_t kDigitsEnd = 16;

// One match string found in a record.
struct RecordHit {
  std::int32_t entry = 0;
  // 0-based start of its first occurrence; npos for the string that won a
  // record too long to hold when it occurs only past the first 256
  // characters (then inCommand is npos too and digitsOnly false).
  size_t first = 0;
  bool digitsOnly = false;  // every occurrence starts in characters 1-16
  // 0-based start of its first occurrence within the command (from
  // character 19), npos when it occurs only before the command.
  size_t inCommand = std::string_view::npos;
};

struct RunSeen {
  std::string_view text;     // the record as the log holds it
  std::string_view command;  // characters 19 to the end
  std::int64_t elapsed = 0;
  int category = 0;                // as the usage report counts it
  std::int32_t winner = kNoMatch;  // the entry that won, kNoMatch for none
  // In table order, or none. A record too long to hold (log_reader.h) has
  // only the strings of its first 256 characters here, and its winner.
  const std::vector<RecordHit>* hits = nullptr;
};

// The time and the count of a set of runs, as the modes show them.
struct RunTotal {
  std::int64_t seconds = 0;
  std::int64_t runs = 0;
  void Add(std::int64_t s) {
    seconds += s;
    ++runs;
  }
};

// "1 run", "2 runs".
std::string Runs(std::int64_t n);

// Every string of the table found in a record text, in table order.
void HitsIn(const MatchTable& table, std::string_view text,
            std::vector<RecordHit>& hits);

// Opens the log of the settings and calls `seen` for every run record in
// the date range. False with a one-line reason when an incomplete date
// leaves the range empty, or the log is missing, not a regular file,
// unreadable or empty (shorter than 18 bytes). Without
// `withHits` the runs carry their category only (no winner, no hits).
bool WalkRuns(const ReportSettings& settings, const MatchTable& table,
              const std::function<void(const RunSeen&)>& seen,
              std::string& error, bool withHits = true);

// A command as the modes group and show it: whole, or its first 200
// characters and "..." when longer, so a log of endless lines cannot make
// the groups grow without bound.
inline constexpr size_t kCommandShown = 200;
std::string CommandKey(std::string_view command);

// "category 2 (WORDPROC), string 1, slot 52: \"WP\"" for an entry.
std::string DescribeEntry(const MatchTable& table, const CfgSlots& cfg,
                          std::int32_t entry);

// The category's number and name, "* NO CATEGORY *" for 0.
std::string DescribeCategory(const CfgSlots& cfg, int category);

}  // namespace tmx
