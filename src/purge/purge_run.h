// RunPurge: the copy of the log into the purge file and TEMP.DAT, and the
// replacement of the log, done so that no failure or kill can lose a line
// or leave one in both files.
//
// The log is never at risk: the kept lines go to the work file "TEMP.DAT"
// (created new, never through a link), which is synced and then renamed
// over the log (by way of a temporary file beside the log when the two are
// on different file systems), so the log is always the old one or the new
// one, whole. The purged lines are appended to the purge file, synced before
// the log is replaced.
//
// Across the two files the purge is made whole by an intent record beside
// the log ("<log>.purge-intent") and a note beside the purge file, written
// and synced before anything is appended and removed once the log is
// replaced; an intent found later is finished, or left alone when it cannot
// be trusted, as files/purge_intent.h says. This happens at every start,
// before every purge and before every write of the logger. From the first
// note to the removal of the last, the signals that end the program wait:
// one that comes before the copy is over stops it as Esc does (it is looked
// for once per megabyte of the log) and the purge is undone, one after it
// waits until the purge is whole. Only a kill leaves the notes.
//
// The purge file must be a regular file of this user that others may not
// write, never a link: the user's old records go there.
//
// While it runs, the purge holds flock(LOCK_EX) on the log. A logger that
// appends must take the same lock, then check that its descriptor is still
// the file under the log's name (fstat against stat) and open the name again
// if not, since the purge replaces the file under that name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/file_ops.h"
#include "files/purge_intent.h"
#include "ui/screen.h"

namespace tmx {

// The file operations the purge goes through, so tests can make them fail
// or stop the program at any of them.
struct PurgeFileOps {
  FileOps files;
  // How long to wait for a logger that holds the log's lock.
  int lockWaitMillis = 5000;
};

struct PurgeRequest {
  std::string logName;      // configuration slot 1
  std::string purgeName;    // the typed name, trailing blanks removed
  std::int32_t cutoff = 0;  // DateNumber of the typed date; no year: none
  // The configuration file: neither the log nor the purge file may be it, or
  // the next save of the settings would drop the lines the purge put there.
  std::string configFile;
};

enum class PurgeOutcome {
  Done,     // the log holds the kept lines, the purge file the others
  Stopped,  // Esc, or a signal, during the copy; everything as it was before
  Failed,   // nothing purged; `messages` says why
};

struct PurgeResult {
  PurgeOutcome outcome = PurgeOutcome::Failed;
  std::vector<std::string> messages;  // lines for the screen
};

// The copy and the replacement, after the announcement: progress on row 2,
// Esc polled once per line.
PurgeResult RunPurge(Screen& s, const PurgeRequest& request,
                     const PurgeFileOps& ops = {});

// Finishes what an interrupted purge of this log left, if anything and if
// no other program holds the log's lock; "" when there was nothing to do,
// else one line saying what was done.
std::string FinishLeftoverPurge(const std::string& logName,
                                const FileOps& ops = {});

// The progress of row 2 from column 42: bytes copied, "/", the log's length,
// and from column 59 (or one blank after the lengths, when they reach it)
// the percentage.
std::string PurgeProgressText(std::int64_t count, std::int64_t length);

}  // namespace tmx
