/*
 * Turns the switch-on records of a scan into the lines of a work file, one per finished period. A
 * period is known to be over only when the next switch-on arrives, so TrackSwitchOn first writes
 * the line of the period held in the state and then opens the new one there. AddInUse adds to the
 * open period between those calls, and text gathers in pending until a piece is full.
 * ResetSwitchOn belongs before a run, FinishUsageFile after it.
 */
#include "engine/switch_on.h"

#include "config/report_settings.h"
#include "logdata/date_time.h"

namespace tmx {
namespace {

// Lines reach the file in pieces, so the scan makes no system call per
// switch-on and memory stays small however long the log is.
constexpr std::size_t kPieceBytes = 64 * 1024;

// from counts from 1 and must not be 0. A text that is too short gives what it has, or nothing,
// where substr alone could throw.
std::string_view Chars(std::string_view t, std::size_t from, std::size_t n) {
  if (from > t.size()) return {};
  return t.substr(from - 1, n);
}

// HH:MM of a time of day.
std::string Clock(std::int32_t seconds) {
  return FormatHoursMinutes(seconds).substr(2);
}

void Flush(SwitchOnState& s) {
  WritePendingFile(s.file, s.pending);
  s.pending.clear();
}

void Append(SwitchOnState& s, std::string_view line) {
  s.pending += line;
  s.pending += "\r\n";
  if (s.pending.size() >= kPieceBytes) Flush(s);
}

}  // namespace

SwitchOnState::~SwitchOnState() { AbandonPendingFile(file); }

// The file mode, the file operations and keepLimit stay: they are settings, not results of a run.
void ResetSwitchOn(SwitchOnState& s) {
  AbandonPendingFile(s.file);
  s.started = false;
  s.onDate.clear();
  s.onDay = 0;
  s.onTime = 0;
  s.inUse = 0;
  s.pending.clear();
  s.written = false;
  s.kept.clear();
  s.ended = 0;
}

void TrackSwitchOn(SwitchOnState& s, std::string_view record,
                   std::string_view previous) {
  std::string_view offDate = Chars(previous, 1, 6);
  std::int32_t offDay = DayNumber(YmdToDateNumber(offDate));
  std::int32_t offTime = TimeToSeconds(Chars(previous, 7, 4));
  std::int64_t duration = std::int64_t{offTime} - s.onTime;
  // Times count from midnight, so days are added when the date changed: on at 82800, off at 3600
  // the next day gives -79200 + 86400 = 7200 seconds.
  if (offDay > s.onDay && s.onDay > 0) {
    duration += (std::int64_t{offDay} - s.onDay) * 86400;
  }

  if (!s.started) {
    // A file that cannot be created loses its lines; the list is then empty.
    s.pending.reserve(kPieceBytes + 128);
    BeginPendingFile(s.file, kUsageFileName, s.newFileMode, s.ops);
    Append(s, kUsageHeading);
    s.started = true;
  } else {
    // Built in place in the pending text: no allocation per switch-on.
    std::string& out = s.pending;
    out += "  ";
    AppendSwitchTime(out, s.onDate, s.onTime);
    out += "   ";
    AppendSwitchTime(out, offDate, offTime);
    out += "   ";
    out += FormatHoursMinutes64(duration);
    out += "   ";
    out += FormatHoursMinutes64(s.inUse);
    out += "   ";
    out += FormatHoursMinutes64(duration - s.inUse + 45);
    // Adds just the line end, and flushes if the piece is now full.
    Append(s, "");
    ++s.ended;
    if (s.kept.size() < s.keepLimit) {
      s.kept.push_back(UsagePeriod{s.onDate, std::string(offDate), s.onTime,
                                   offTime, duration, s.inUse});
    }
  }

  // Only now may the state move on, since the line above needed the old period's values.
  s.onDate.assign(Chars(record, 1, 6));
  s.onDay = DayNumber(YmdToDateNumber(s.onDate));
  s.onTime = TimeToSeconds(Chars(record, 7, 4));
  s.inUse = 0;
}

void AppendSwitchTime(std::string& out, std::string_view date,
                      std::int32_t seconds) {
  out += FormatYmdAsSlashMdy(date);
  out += " @ ";
  out += Clock(seconds);
}

void AddInUse(SwitchOnState& s, std::int64_t elapsed) { s.inUse += elapsed; }

void FinishUsageFile(SwitchOnState& s, OutputGuard& guard) {
  // Without a switch-on no temporary file was begun, and an earlier TMXUSE.DAT stays as it is.
  if (!s.started) return;
  if (s.file.fd < 0) {
    ReportFailedOutput(guard, kUsageFileName, "USAGE FILE", s.file.error);
    return;
  }
  Flush(s);
  if (RefuseOutput(guard, kUsageFileName, "USAGE FILE")) {
    AbandonPendingFile(s.file);
    return;
  }
  s.written = CommitPendingFile(s.file);
  if (!s.written)
    ReportFailedOutput(guard, kUsageFileName, "USAGE FILE", s.file.error);
}

}  // namespace tmx
