// The sources `tmxlog import` reads, one row each: how the command line
// names the file, where the source usually is, how it is read and what one
// of its entries is called in the messages. The dispatch of `import`, its
// usage lines and `import all` all go by this one table.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logger/import.h"
#include "logger/import_journal.h"
#include "logger/input_file.h"

namespace tmx::logger {

// One source to import: what it is, where it is read, and how its entries
// are counted in messages.
struct Source {
  std::string kind;
  std::string path;  // file or directory; empty: the default
  JournalSource journal;
  const char* unit = "line";  // what firstUnreadable counts
};

// How the command line names what a source reads.
enum class Naming {
  Db,       // --db FILE
  File,     // --file FILE
  Journal,  // --directory DIR or --file FILE; neither: the system journal
  Operand,  // the file as the operand after the kind
};

// The folder a usual place is under.
enum class Base {
  None,      // no usual place
  DataHome,  // $XDG_DATA_HOME, ~/.local/share
  Home,      // the home directory
  Root,      // an absolute path
  System,    // this machine's system journal, where one is kept
};

struct ImportSource {
  std::string_view kind;      // as typed after `import`
  std::string_view synopsis;  // its usage line after the kind
  const char* unit = "line";  // what one entry is called in the messages
  Naming naming = Naming::Operand;
  Base base = Base::None;
  std::string_view usual = "";  // its usual place under `base`
  bool usualByDefault = false;  // read there when the command names none
  int allRank = 0;              // its turn in `import all`; 0: not read by it
  // How it is read: a reader of its own (a database, a journal, an export),
  // a parser of the file's lines, or one of fixed-size records.
  bool (*readItself)(const Source& s, ParsedEntries& parsed,
                     std::string* error) = nullptr;
  ParsedEntries (*parseLines)(const LineSource& lines) = nullptr;
  void (*parseRecords)(std::string_view bytes, ParsedEntries& parsed) = nullptr;
  std::size_t (*recordSize)() = nullptr;
  bool estimateElapsed = false;  // the history keeps no durations
};

// In the order the usage lists them.
std::span<const ImportSource> ImportSources();
// The row of a kind; nullptr for none.
const ImportSource* FindImportSource(std::string_view kind);

// "       tmxlog import atuin [--db FILE] [IMPORT OPTIONS]\n" and the rest,
// then the line of `import all`.
std::string ImportUsageLines();
// "atuin, fish, ... activitywatch and all".
std::string KnownSourcesText();

// The usual place of a source; "" when it has none or there is no home
// directory for it. The system journal's is "" too (read by no path).
std::string UsualPath(const ImportSource& row);
// The sources of `import all` found at their usual places, in their turns:
// shell histories first (atuin's, which has real durations, before the
// plain files that may hold the same commands), then the boots.
std::vector<Source> SourcesFound();

// Reads the source the way its kind's row says; a history without durations
// gets its elapsed times estimated up to the cap.
bool ReadSource(const Source& s, ParsedEntries& parsed,
                std::int64_t gapCapSeconds, std::string& error);

}  // namespace tmx::logger
