// The program runs of the log in the settings' date range, each with its
// category and every match string found in it: what --explain, --check and
// --uncategorised count. A walk takes the records one at a time from the
// loop that reads the log, keeps them in the range by the program's one
// range test and classifies them with the report's own classifier, so every
// figure is the one the usage report gives. It prints nothing: each run
// goes to the mode's sink.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config/report_settings.h"
#include "engine/match_stream.h"
#include "engine/matcher.h"
#include "engine/record_classifier.h"
#include "logdata/log_reader.h"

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

using RunSink = std::function<void(const RunSeen&)>;

// Every string of the table found in a record text, in table order.
void HitsIn(const Matcher& table, std::string_view text,
            std::vector<RecordHit>& hits);

// The strings found in the command part of a record (from character 19),
// the same for every record of one command, remembered for commands of up
// to kMemoCommand characters; beyond kMemoCommands distinct commands they
// are searched afresh, so memory stays bounded.
struct CommandMemo {
  static constexpr size_t kMemoCommand = 200;
  static constexpr size_t kMemoCommands = 20000;
  std::unordered_map<std::string, std::vector<EntryHit>> known;
  std::vector<EntryHit> scratch;
  std::string key;  // reused, so a command seen before costs no allocation
};

// One walk over the records of a log. Without `withHits` the runs carry
// their category only (no winner, no hits), which is all --uncategorised
// needs.
struct RunWalk {
  const Matcher* table = nullptr;
  DateRange range;
  bool withHits = true;
  RunSink seen;
  RecordClassifier classifier;
  CommandMemo memo;
  std::vector<EntryHit> head;  // reused per record
  std::vector<EntryHit> tail;
  std::vector<RecordHit> hits;

  // Hands `rec` to the sink when it is a run in the range. `stream` is the
  // match stream (over `table`) that the record's pieces went to when it
  // was too long to hold: it knows what won the whole of it.
  void Take(const LogRecord& rec, const MatchStream& stream);
};

void StartRunWalk(RunWalk& walk, const ReportSettings& settings,
                  const Matcher& table, RunSink seen, bool withHits = true);

// Opens the log of the settings for a walk. False with a one-line reason,
// in the reports' words (the settings' dateProblem, or OpenRunLog's line),
// when an incomplete date leaves the range empty, or the log is missing,
// not a regular file, unreadable, not to be trusted or empty (shorter than
// 18 bytes).
bool OpenWalkLog(const ReportSettings& settings, LogReader& reader,
                 std::string& error);

// Hands every run record in the walk's range of the log `opened` holds
// (from where it stands: a new reader reads from its start) to its sink,
// read by the engine's scan loop (scan.h) on the calling thread.
void WalkLog(LogReader& opened, RunWalk& walk);

// Opens the log of the settings and hands every run record in the date
// range to `seen`; false as OpenWalkLog.
bool WalkRuns(const ReportSettings& settings, const Matcher& table,
              const RunSink& seen, std::string& error, bool withHits = true);

}  // namespace tmx
