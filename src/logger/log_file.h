// Appending to the activity log safely while other shells append too and a
// purge may replace the file.
//
// Every append holds flock(LOCK_EX) on the log for the time of one write of
// whole lines, the lock the purge holds while it copies the log and renames
// its copy over it. Once the lock is held, the descriptor is checked against
// the file that has the log's name now (st_dev, st_ino); when the purge has
// replaced it meanwhile, the name is opened again, so no record lands in the
// file that was just replaced.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tmx::logger {

// Creates the missing directories above path (mode 0700). False on failure,
// with the reason in *error.
bool MakeParentDirectories(const std::string& path, std::string* error);

// Opens the log for appending (created with mode 0600 when missing; for
// reading too when forReading) and takes the lock on the file that has the
// name. Returns the descriptor, or -1 with one line naming the log in
// *error. A log that is not a regular file (a FIFO, a device) is refused
// without blocking. Closing the descriptor unlocks.
//
// Under the lock, a purge of the log that was interrupted is finished first
// (files/purge_intent.h), so nothing written now can end in both the log and
// the purge file, or in neither; when the user's own intent cannot be
// finished, nothing may be written and -1 is returned. What was done, or an
// intent that is not to be trusted and was left alone, is one line in
// *notice.
int OpenLocked(const std::string& path, bool forReading, std::string* error,
               std::string* notice = nullptr);

// Removes what killed writers of the log left beside it: the temporary
// files of the safe writer that no one holds, and merge copies of imports
// whose process is gone.
void RemoveLogLeftovers(const std::string& path);

// Writes all of data at the end of the file, retrying short writes.
bool WriteAll(int fd, std::string_view data);

// Appends data to the locked log fd as WriteAll does; when the write fails
// part way (a full disk, a file size limit), the file is cut back to its
// length before, so no part of a line is left for the next record to join.
// False on failure, with errno of the failed write.
bool AppendWhole(int fd, std::string_view data);

// One record line as one write under the lock. False on failure, with the
// reason in *error; *notice as for OpenLocked.
bool AppendLine(const std::string& path, std::string_view line,
                std::string* error, std::string* notice = nullptr);

// Reads n bytes at offset from into out (replacing what it held), retrying
// short reads. False when the file ends sooner or a read fails.
bool ReadAt(int fd, std::int64_t from, std::size_t n, std::string& out);

// Calls fn with each non-empty physical line of the file (ends CR, LF or
// CR LF, not included), from the last line back to the first, until fn
// returns false. Reads in blocks from the end, so a caller that stops early
// reads only the tail of a large log.
void ForEachLineBackward(int fd,
                         const std::function<bool(std::string_view)>& fn);

// StampKey of the last line that has a stamp, or -1 when none has.
std::int64_t LastStampKey(int fd);

}  // namespace tmx::logger
