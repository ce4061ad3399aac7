// What the importers share: entries read from another program's file, and
// merging them into the log in time order.
//
// tmxreport takes the order of the file as the order of time (day counts,
// switch-on periods), so the entries are sorted by start and each goes in
// before the first record of the log stamped later. The records already in
// the log keep their bytes and their order. An entry is left out when the
// log already holds its record at the same minute (same stamp and command,
// compared as tmxreport reads them: upper case, elapsed not compared), so an
// import run twice, or two sources that saw the same command, add it once.
// A switch-on is left out when the log holds a switch-on of the same boot or
// resume, which another source may have stamped a little earlier or later
// (switch_on_match.h).
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "logger/redact.h"
#include "logger/spill_sort.h"
#include "logger/switch_on_match.h"

namespace tmx::logger {

// One entry as read back in time order; command stays valid until the
// next entry is read.
struct ImportEntry {
  std::time_t start = 0;
  std::int64_t elapsed = 0;
  bool switchOn = false;
  std::string_view command;
  SwitchOnSpan same;  // a switch-on's: where other sources stamp its event
};

// Entries a parser found, and how many lines or records it could not read;
// the first of those is named, for the message. The entries are kept by a
// spilling sort (in memory while they fit, in scratch files beyond), so an
// input of any size costs a bounded amount of memory; sortBudget is that
// amount, for each sort of the import.
struct ParsedEntries {
  explicit ParsedEntries(std::size_t sortBudget = kSortBudget)
      : entries(sortBudget) {}
  SpillSorter entries;  // key: start; data: elapsed, switch-on, command
  std::int64_t gapCap = -1;  // >= 0: elapsed estimated (EstimateElapsed)
  std::int64_t Count() const { return entries.Count(); }

  std::int64_t unreadable = 0;
  std::int64_t firstUnreadable = 0;  // its line or row number; 0 when none
  std::string problem;               // what was wrong with it
  std::int64_t leftOut = 0;          // read, but left out on purpose
  const char* leftOutWhy = "";       // ... and why
  std::string note;                  // said after the counts, when not empty
};

// Adds a run entry (the command cut to kKeepPerLine bytes) or a switch-on:
// one that only a record of its own minute stands for, or one of a boot or
// resume that other sources stamp within `same` (switch_on_match.h).
void AddRun(ParsedEntries& parsed, std::time_t start, std::int64_t elapsed,
            std::string_view command);
void AddSwitchOn(ParsedEntries& parsed, std::time_t at);
void AddSwitchOn(ParsedEntries& parsed, std::time_t at, SwitchOnSpan same);

// Notes an entry that cannot be read: counted, and named when it is the
// first.
void NoteUnreadable(ParsedEntries& parsed, std::int64_t number,
                    const std::string& problem);

// For sources that keep no duration: each run's elapsed time is to be the
// time to the next run of the source, at most capSeconds (0: elapsed 0); the
// last run gets 0. Switch-on entries are passed over. Worked out as the
// entries are read in order.
void EstimateElapsed(ParsedEntries& parsed, std::int64_t capSeconds);

// The entries in time order (stable: entries of one start in the order
// they were added), elapsed estimated where asked (unless estimate is false:
// a reader that needs no elapsed time saves the reading ahead). Ends adding
// to parsed.
struct EntryReader {
  explicit EntryReader(ParsedEntries& parsed, bool estimate = true);
  bool Next(ImportEntry& entry);
  // A scratch file that could not be written or read; the reason is in
  // *error.
  bool Failed(std::string* error) const;

  ParsedEntries& parsed;
  SortedStream stream;
  std::optional<SortedStream> ahead;  // finds the next run's start
  std::int64_t index = 0;             // of the next entry of stream
  std::int64_t aheadIndex = -1;       // of the entry ahead holds
  bool aheadDone = false, aheadSwitchOn = false;
  std::time_t aheadStart = 0;
};

struct ImportCounts {
  std::int64_t added = 0;
  std::int64_t already = 0;     // its record is in the log already
  std::int64_t unwritable = 0;  // outside 1980-2079, or an empty command
};

// Merges the entries into the log. Under the log's exclusive lock (the one
// the appends and the purge take) the whole merged log is written to a new
// file beside it, synced and renamed over it, so the log is the whole old or
// the whole new one at every moment and no concurrent append is lost. When
// nothing is to be added, or with dryRun, the log is not written. False on
// failure, with the reason in *error; the log is unchanged then. An
// interrupted purge is finished first, or the merge refused, as OpenLocked
// says (log_file.h; what was done in *notice).
// The merge reads the entries twice and the log twice, and keeps in memory
// only what the sorts of parsed's budget hold: the entries' match texts are
// sorted, the log's records of the same minutes too, and the two compared
// in one pass.
//
// Each command is masked by `masking` (redact.h) once, as the first pass
// makes its command text; the second writes the text kept from then
// (text_queue.h). The log's records are compared as they stand, and those
// that no entry is then masked and compared again, so a record written
// before masking counts as the entry's, and a history imported again adds
// nothing (masking a record again can change it: see MarkThoseInLog).
bool MergeIntoLog(const std::string& logPath, ParsedEntries& parsed,
                  bool dryRun, ImportCounts& counts, std::string* error,
                  std::string* notice = nullptr,
                  const Redactor& masking = DefaultRedactor());
inline bool MergeIntoLog(const std::string& logPath, ParsedEntries&& parsed,
                         bool dryRun, ImportCounts& counts, std::string* error,
                         std::string* notice = nullptr,
                         const Redactor& masking = DefaultRedactor()) {
  return MergeIntoLog(logPath, parsed, dryRun, counts, error, notice, masking);
}

// One line for the user: what was added and what was left out and why.
std::string ImportSummary(const std::string& logPath,
                          const ImportCounts& counts,
                          const ParsedEntries& parsed, const char* unit,
                          bool dryRun);

}  // namespace tmx::logger
