// The PURGE entry of the main menu: every log line dated before a typed date
// moves to a file the user names, the others stay in the log, in their order.
//
// The log is never at risk: the kept lines go to the work file "TEMP.DAT",
// which is flushed to disk and then renamed over the log (by way of a
// temporary file beside the log when the two are on different file systems),
// so a failure or a kill at any moment leaves the old log or the new one,
// whole. The purged lines are appended to the named file, flushed before the
// log is replaced. A purge that does not finish (Esc, a failure) cuts that
// file back and removes TEMP.DAT, so a later purge cannot archive a line twice.
//
// While it runs, the purge holds flock(LOCK_EX) on the log. A logger that
// appends must take the same lock, then check that its descriptor is still
// the file under the log's name (fstat against stat) and open the name again
// if not, since the purge replaces the file under that name.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/app.h"

namespace tmx {

// The work file of kept lines, in the current directory.
inline constexpr const char* kPurgeWorkFile = "TEMP.DAT";

// The file operations the purge goes through, so tests can make them fail.
// Each behaves like the system call it stands for.
struct PurgeFileOps {
  ssize_t (*write)(int fd, const void* data, std::size_t n) = ::write;
  int (*fsync)(int fd) = ::fsync;
  int (*rename)(const char* from, const char* to) = ::rename;
  // How long to wait for a logger that holds the log's lock.
  int lockWaitMillis = 5000;
};

struct PurgeRequest {
  std::string logName;    // configuration slot 1
  std::string purgeName;  // the typed name, trailing blanks removed
  std::int32_t cutoff = 0;  // DateNumber of the typed date; no year: none
  // The configuration file: neither the log nor the purge file may be it, or
  // the next save of the settings would drop the lines the purge put there.
  std::string configFile;
};

enum class PurgeOutcome {
  Done,     // the log holds the kept lines, the purge file the others
  Stopped,  // Esc during the copy; everything as it was before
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

// The progress of row 2 from column 42: bytes copied, "/", the log's length,
// and from column 59 (or one blank after the lengths, when they reach it)
// the percentage.
std::string PurgeProgressText(std::int64_t count, std::int64_t length);

// The two prompts, the announcement, RunPurge, its messages and the any-key
// prompt; returns to the main menu.
void PurgeLog(App& app, const PurgeFileOps& ops = {});

}  // namespace tmx
