/*
 * Ties the kinds of history and boot records that can be imported to one table, which the lookup,
 * the usage text and the search for sources walk. ReadSource finds the row of a source's kind,
 * then hands the source to the row's own reader, or opens its path and feeds lines or blocks of
 * records to the row's parser. Estimating durations is the last step and needs a successful read.
 * SourcesFound makes the sources for a run over all kinds from the usual places that exist.
 */
#include "logger/import_sources.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "logdata/user_paths.h"
#include "logger/import_acct.h"
#include "logger/import_activitywatch.h"
#include "logger/import_atuin.h"
#include "logger/import_bash.h"
#include "logger/import_fish.h"
#include "logger/import_wtmp.h"
#include "logger/import_zsh.h"

namespace tmx::logger {

namespace {

bool ReadAtuinSource(const Source& s, ParsedEntries& parsed,
                     std::string* error) {
  return ReadAtuin(s.path, parsed, error);
}

// Goes by s.journal, not s.path; with both of its fields empty, this machine's journal is read.
bool ReadJournalSource(const Source& s, ParsedEntries& parsed,
                       std::string* error) {
  return ReadJournalBoots(s.journal, parsed, error);
}

bool ReadActivityWatchSource(const Source& s, ParsedEntries& parsed,
                             std::string* error) {
  return ReadActivityWatch(s.path, parsed, error);
}

void ParseAcctRecords(std::string_view bytes, ParsedEntries& parsed) {
  ParseAcct(bytes, parsed);
}

void ParseWtmpRecords(std::string_view bytes, ParsedEntries& parsed) {
  ParseWtmpBoots(bytes, parsed);
}

// Takes the overload over a LineSource, so the file is parsed as it is read and not held whole in
// memory.
ParsedEntries FishLines(const LineSource& lines) {
  return ParseFishHistory(lines);
}
ParsedEntries BashLines(const LineSource& lines) {
  return ParseBashHistory(lines);
}
ParsedEntries ZshLines(const LineSource& lines) {
  return ParseZshHistory(lines);
}

// In the order the usage lists them; `import all` goes by allRank.
constexpr ImportSource kSources[] = {
    {.kind = "atuin",
     .synopsis = "[--db FILE]",
     .unit = "row",
     .naming = Naming::Db,
     .base = Base::DataHome,
     .usual = "/atuin/history.db",
     .usualByDefault = true,
     .allRank = 1,
     .readItself = ReadAtuinSource},
    {.kind = "fish",
     .synopsis = "[--file FILE]",
     .naming = Naming::File,
     .base = Base::DataHome,
     .usual = "/fish/fish_history",
     .usualByDefault = true,
     .allRank = 2,
     .parseLines = FishLines,
     .estimateElapsed = true},
    {.kind = "bash",
     .synopsis = "[--file FILE]",
     .naming = Naming::File,
     .base = Base::Home,
     .usual = "/.bash_history",
     .usualByDefault = true,
     .allRank = 4,
     .parseLines = BashLines,
     .estimateElapsed = true},
    {.kind = "zsh-history",
     .synopsis = "FILE",
     .base = Base::Home,
     .usual = "/.zsh_history",
     .allRank = 3,
     .parseLines = ZshLines},
    {.kind = "journal",
     .synopsis = "[--directory DIR | --file FILE]",
     .unit = "boot",
     .naming = Naming::Journal,
     .base = Base::System,
     .allRank = 5,
     .readItself = ReadJournalSource},
    {.kind = "wtmp",
     .synopsis = "[FILE]",
     .unit = "record",
     .base = Base::Root,
     .usual = "/var/log/wtmp",
     .usualByDefault = true,
     .allRank = 6,
     .parseRecords = ParseWtmpRecords,
     .recordSize = WtmpRecordSize},
    {.kind = "acct",
     .synopsis = "FILE",
     .unit = "record",
     .parseRecords = ParseAcctRecords,
     .recordSize = AcctRecordSize},
    {.kind = "activitywatch",
     .synopsis = "FILE.json",
     .unit = "event",
     .readItself = ReadActivityWatchSource},
};

// Where the programs keep their files: $XDG_DATA_HOME, ~/.local/share;
// "" without a home directory.
std::string DataHome() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // An unset, empty or relative value falls through to the home directory.
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const std::string home = tmx::HomeDirectory();
  return home.empty() ? "" : home + "/.local/share";
}

bool IsFile(const std::string& path, bool directory) {
  struct stat st {};
  // stat follows symbolic links, so a linked history file counts as present.
  return ::stat(path.c_str(), &st) == 0 &&
         (directory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode));
}

// A file whose lines or records the row parses, read and parsed.
bool ReadParsed(const ImportSource& row, const Source& s, ParsedEntries& parsed,
                std::string& error) {
  const int fd = OpenInput(s.path, &error);
  if (fd < 0) return false;
  std::string readError;
  // A row without readItself needs either parseLines or parseRecords together with recordSize;
  // parseLines and recordSize are called without a check.
  if (row.parseRecords != nullptr) {
    ForEachRecordBlock(
        fd, row.recordSize(),
        [&](std::string_view block) { row.parseRecords(block, parsed); },
        &readError);
    if (parsed.unreadable > 0)
      parsed.problem = "records of another layout, or one cut off at the end";
  } else {
    // The lines are read from fd while the parser pulls them, so fd has to stay open until it
    // returns, and readError is settled only then. The result replaces what parsed held.
    parsed = row.parseLines(LinesOfFile(fd, &readError));
  }
  ::close(fd);
  // Set by a failure in either way of reading. The reason lacks the path, which OpenInput's own
  // message already has.
  if (!readError.empty()) {
    error = s.path + ": " + readError;
    return false;
  }
  return true;
}

}  // namespace

std::span<const ImportSource> ImportSources() { return kSources; }

// The pointer leads into the constant table, so it stays valid for the whole run.
const ImportSource* FindImportSource(std::string_view kind) {
  for (const ImportSource& row : kSources) {
    if (row.kind == kind) return &row;
  }
  return nullptr;
}

std::string ImportUsageLines() {
  std::string lines;
  for (const ImportSource& row : kSources) {
    lines += "       tmxlog import " + std::string(row.kind) + " " +
             std::string(row.synopsis) + " [IMPORT OPTIONS]\n";
  }
  return lines + "       tmxlog import all [IMPORT OPTIONS]\n";
}

std::string KnownSourcesText() {
  std::string text;
  for (const ImportSource& row : kSources) text += std::string(row.kind) + ", ";
  // Drops the ", " after the last kind; this counts on the table having at least one row.
  text.resize(text.size() - 2);
  return text + " and all";
}

std::string UsualPath(const ImportSource& row) {
  std::string base;
  switch (row.base) {
    case Base::None:
    case Base::System: return "";
    case Base::DataHome: base = DataHome(); break;
    case Base::Home: base = tmx::HomeDirectory(); break;
    case Base::Root: break;
  }
  // Without a home directory the bash row would otherwise give "/.bash_history", a path at the
  // root. Base::Root passes with an empty base because its usual place is a whole path already.
  if (base.empty() && row.base != Base::Root) return "";
  return base + std::string(row.usual);
}

std::vector<Source> SourcesFound() {
  std::vector<Source> found;
  // Ranks, not table order, set the turns: zsh-history (3) comes before bash (4) though it is
  // listed after it. The loop ends at the number of rows, so a higher rank would be left out, and
  // it starts at 1, which skips rows of rank 0.
  for (int rank = 1; rank <= static_cast<int>(std::size(kSources)); ++rank) {
    for (const ImportSource& row : kSources) {
      if (row.allRank != rank) continue;
      const std::string path = UsualPath(row);
      // The journal is looked for by its directories, the lasting one under /var/log or the one
      // under /run that is gone after a reboot. Finding one does not mean the user may read it.
      const bool there = row.base == Base::System
                             ? IsFile("/var/log/journal", true) ||
                                   IsFile("/run/log/journal", true)
                             : !path.empty() && IsFile(path, false);
      // The empty JournalSource stands for this machine's journal; other readers go by path.
      if (there) found.push_back({std::string(row.kind), path, {}, row.unit});
    }
  }
  return found;
}

bool ReadSource(const Source& s, ParsedEntries& parsed,
                std::int64_t gapCapSeconds, std::string& error) {
  const ImportSource* row = FindImportSource(s.kind);
  if (row == nullptr) {
    error = "no importer for " + s.kind;
    return false;
  }
  const bool read = row->readItself != nullptr
                        ? row->readItself(s, parsed, &error)
                        : ReadParsed(*row, s, parsed, error);
  // fish's runs come in with 0 seconds elapsed and need this; zsh's carry their own and are left
  // alone.
  if (read && row->estimateElapsed) EstimateElapsed(parsed, gapCapSeconds);
  return read;
}

}  // namespace tmx::logger
