// Safe writing of a file that replaces another: the new content is written
// in full to a temporary file beside the target ("<target>.tmp-XXXXXX"),
// synced, renamed over the target, and the directory synced after the
// rename. A failure or a kill at any moment leaves the old file whole.
//
// The temporary file is locked (flock) while it is written, so that the
// leftovers of an interrupted run can be told from the files a running
// instance is still writing: RemoveLeftovers takes away only what nobody
// holds.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "files/file_ops.h"

namespace tmx {

// The mode bits a replaced file keeps: those of the existing target, or,
// for a new one, newMode as the umask allows it.
mode_t KeptMode(const std::string& target, mode_t newMode = 0666);
// The read and write bits of the file at `like` (the activity log), so that
// what is made from a private log stays private; 0666 when it has none.
mode_t ModeLike(const std::string& like);

// A file being written under a temporary name in the target's directory.
struct PendingFile {
  std::string target;
  std::string tempName;
  int fd = -1;
  int error = 0;          // errno of the first failure; then nothing replaces
  mode_t newMode = 0666;  // for a target that does not exist yet
  // newMode exactly, whatever the target's mode was (a private note must
  // not take the mode of a file planted under its name).
  bool exactMode = false;
  // The commit failed at the rename: the target's name could not be given,
  // which the caller may word as the target's failure.
  bool renameFailed = false;
  FileOps ops;
};

// Creates (and locks) the temporary file; false, with error set, when it
// cannot be created.
bool BeginPendingFile(PendingFile& f, const std::string& target,
                      mode_t newMode = 0666, const FileOps& ops = {});
// Like BeginPendingFile, but under the name tempName the caller chose, made
// new (never an existing file, never through a link) with mode 0600 and not
// locked: tmxlog's merge copy, named by its process id so that
// RemoveLeftoversOfDeadProcesses can tell a dead run's copy.
bool BeginNamedPendingFile(PendingFile& f, const std::string& target,
                           const std::string& tempName, mode_t newMode = 0666,
                           const FileOps& ops = {});
void WritePendingFile(PendingFile& f, std::string_view data);
// Syncs the file and renames it over the target (which keeps its mode);
// true when the target now holds what was written. On false, error says
// why and the target is as it was.
bool CommitPendingFile(PendingFile& f);
// Closes and removes the temporary file, leaving the target as it was.
void AbandonPendingFile(PendingFile& f);

// The whole of data as the new content of target.
bool ReplaceFile(const std::string& target, std::string_view data,
                 mode_t newMode = 0666, const FileOps& ops = {},
                 int* error = nullptr);

// The whole of data as a file that did not exist: written and synced under
// a temporary name, then given the target's name by a hard link, which,
// like O_EXCL, fails (EEXIST) when anything has that name, a dangling link
// too. So nothing is ever replaced, and the file appears whole or not at
// all. Where the file system has no hard links the file is made with O_EXCL
// itself and removed again if its write fails.
bool CreateNewFile(const std::string& target, std::string_view data,
                   mode_t newMode = 0666, const FileOps& ops = {},
                   int* error = nullptr);

// True when name is what BeginPendingFile makes for target's base name:
// base + ".tmp-" + six characters.
bool IsTemporaryName(std::string_view name, std::string_view base);
// Removes the temporary files of target left by an interrupted run: only
// regular files of this user, of that naming, that no running instance
// holds locked. Returns how many it removed.
int RemoveLeftovers(const std::string& target);

// tmxlog's merge writes its copy of the log beside it as target + ".merge-"
// + its process id, without a lock.
inline constexpr std::string_view kMergeCopyInfix = ".merge-";
// Removes the copies of target named target + infix + a process id whose
// process is gone: regular files of this user only, never through a link.
// Returns how many it removed.
int RemoveLeftoversOfDeadProcesses(const std::string& target,
                                   std::string_view infix);

}  // namespace tmx
