// The switch-on periods of a run: from each switch-on record in range to the
// record read just before the next one, written one line each to the work
// file "TMXUSE.DAT" as the scan follows them in log order (report/usage_list
// lists the file). Nothing here draws or prints.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_guard.h"
#include "files/safe_file.h"

namespace tmx {

inline constexpr const char* kUsageFileName = "TMXUSE.DAT";
inline constexpr const char* kUsageHeading =
    "    SWITCHED ON:       SWITCHED OFF:    DURATION  IN-USE    IDLE TIME";

// A finished switch-on period, as its line of the work file says it.
struct UsagePeriod {
  std::string onDate, offDate;           // YYMMDD texts
  std::int32_t onTime = 0, offTime = 0;  // seconds since midnight
  std::int64_t duration = 0, inUse = 0;
};

struct SwitchOnState {
  bool started = false;     // a switch-on in range was met in this run
  std::string onDate;       // date text of the open period's switch-on
  std::int32_t onDay = 0;   // its day number; 0 before the first switch-on
  std::int32_t onTime = 0;  // seconds since midnight of the switch-on
  std::int64_t inUse = 0;   // program seconds since then
  // The lines are built in a temporary file beside TMXUSE.DAT, which is
  // replaced only when the file is finished.
  PendingFile file;
  std::string pending;   // lines not yet handed to the file
  bool written = false;  // TMXUSE.DAT holds this run's lines
  // For a new TMXUSE.DAT: the log's mode bits, and the file operations.
  mode_t newFileMode = 0666;
  FileOps ops;
  // The finished periods are also kept, up to keepLimit of them (the HTML
  // report's timeline); `ended` counts them all.
  std::size_t keepLimit = 0;
  std::vector<UsagePeriod> kept;
  std::int64_t ended = 0;

  SwitchOnState() = default;
  SwitchOnState(const SwitchOnState&) = delete;
  SwitchOnState& operator=(const SwitchOnState&) = delete;
  ~SwitchOnState();
};

// A clean state for a new run; an unfinished work file is thrown away.
void ResetSwitchOn(SwitchOnState& s);

// For every switch-on record in range. previous is the text (at least its
// first 10 characters) of the record read just before this one, whatever
// its kind. The first call creates the work file with its heading; each
// later one writes the line of the period that ends with previous.
void TrackSwitchOn(SwitchOnState& s, std::string_view record,
                   std::string_view previous);

// "MM/DD/YY @ HH:MM" of a date text and a time of day, as the work file's
// lines say when a period began and ended.
void AppendSwitchTime(std::string& out, std::string_view date,
                      std::int32_t seconds);

// For every run record in range.
void AddInUse(SwitchOnState& s, std::int64_t elapsed);

// When the scan ends: the open period gets no line; the work file replaces
// TMXUSE.DAT unless that is one of the guard's kept files. A file that could
// not be written is said in one line of the guard's warnings.
void FinishUsageFile(SwitchOnState& s, OutputGuard& guard);

}  // namespace tmx
