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
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace tmx::logger {

// One entry; its command is kept in ParsedEntries::commands, so that a
// large history costs little more than the bytes of its commands.
struct ImportEntry {
  std::time_t start = 0;
  std::int64_t elapsed = 0;
  std::size_t offset = 0;  // of the command in ParsedEntries::commands
  std::uint32_t length = 0;
  bool switchOn = false;
};

// Entries a parser found, and how many lines or records it could not read;
// the first of those is named, for the message.
struct ParsedEntries {
  std::vector<ImportEntry> entries;
  std::string commands;  // UTF-8 as far as the source is, one after another
  std::string_view Command(const ImportEntry& e) const {
    return std::string_view(commands).substr(e.offset, e.length);
  }
  std::int64_t unreadable = 0;
  std::int64_t firstUnreadable = 0;  // its line or row number; 0 when none
  std::string problem;               // what was wrong with it
  std::int64_t leftOut = 0;          // read, but left out on purpose
  const char* leftOutWhy = "";       // ... and why
  std::string note;                  // said after the counts, when not empty
};

// Notes an entry that cannot be read: counted, and named when it is the
// first.
// Adds a run entry (the command cut to kKeepPerLine bytes) or a switch-on.
void AddRun(ParsedEntries& parsed, std::time_t start, std::int64_t elapsed,
            std::string_view command);
void AddSwitchOn(ParsedEntries& parsed, std::time_t at);

void NoteUnreadable(ParsedEntries& parsed, std::int64_t number,
                    const std::string& problem);

// For sources that keep no duration: each run's elapsed time is the time to
// the next run of the same source, at most capSeconds (0: elapsed 0). The
// last run gets 0. Switch-on entries are passed over.
void EstimateElapsed(std::vector<ImportEntry>& entries,
                     std::int64_t capSeconds);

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
bool MergeIntoLog(const std::string& logPath, const ParsedEntries& parsed,
                  bool dryRun, ImportCounts& counts, std::string* error,
                  std::string* notice = nullptr);

// One line for the user: what was added and what was left out and why.
std::string ImportSummary(const std::string& logPath,
                          const ImportCounts& counts,
                          const ParsedEntries& parsed, const char* unit,
                          bool dryRun);

}  // namespace tmx::logger
