// A printout lands in a printer file whole or not at all, even when the
// program is killed while it is appended: before the first byte goes out, a
// note beside the printer file ("<printer file>.print-pending", a pending
// note of files/pending_note.h) records the file, its length and a checksum
// of its last bytes, and it is removed once the printout is written and
// synced. The next start finds a note that is still there and, while the
// file is still the one it marks, with those bytes before the mark, cuts
// the file back to that length.
//
// The appender holds flock(LOCK_EX) on the printer file from before the note
// is written until after it is removed, and whoever cuts back takes the same
// lock first and reads the note again under it: a printout still being
// appended, or one just finished, is never cut.
//
// Only a regular file gets a note; a printer device or a FIFO cannot be cut
// back, so it is written as it is.
#pragma once

#include <string>
#include <vector>

#include "files/file_ops.h"

namespace tmx {

// The note of a printer file.
std::string PrinterNoteName(const std::string& printerPath);

// Before an append to the regular file open on fd under path: what an
// interrupted append left there is cut back, the file's lock is taken
// (waiting at most waitMillis for another program's append) and the note is
// written. False, with errno in *error, when the lock could not be had; a
// note that cannot be written (a directory the user may not write, a file
// that cannot be read back) leaves the append without one, and true.
bool BeginPrintout(int fd, const std::string& path, int waitMillis,
                   const FileOps& ops = {}, int* error = nullptr);
// After the append: the file is synced, the note removed, the lock given
// back. False, with errno in *error, when the sync failed (the note then
// stays, and the next start cuts the printout back).
bool EndPrintout(int fd, const std::string& path, const FileOps& ops = {},
                 int* error = nullptr);

// Finishes the note of one printer file: cuts the file back when an append
// was interrupted. "" when there was nothing to do or nothing to say (no
// note, a note whose file is gone, an append still running), else one line.
std::string FinishPrinterNote(const std::string& printerPath);
// The same for every printer note in a directory, one line each.
std::vector<std::string> FinishPrinterNotes(const std::string& dir);

}  // namespace tmx
