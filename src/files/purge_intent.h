// The intent of a purge, and how whoever comes next finishes it.
//
// A purge changes two files: the old lines are appended to the purge file,
// then the log is replaced by the work file "TEMP.DAT" holding the others.
// A kill between the two would leave the old lines in both files, or, if
// undone the wrong way, in neither. So before the first append the purge
// writes an intent beside the log ("<log>.purge-intent", a pending note:
// pending_note.h) and a note beside the purge file ("<purge
// file>.purge-pending") naming that intent; when the copy is whole and on
// disk it writes the intent again with what the two files now hold; once
// the log is replaced both notes go.
//
// An intent found later is finished by whoever takes the log's lock next:
// the purge itself, tmxreport at its start, and every writer of the log
// (tmxlog's appends and imports), before it writes. It is trusted only when
// it is this user's own private note, it names the log the caller names,
// a work file called TEMP.DAT and a purge file whose note names it back,
// each with the device and inode recorded. Whether the purge was done is
// read from what the log holds, not from its inode alone:
//   - the log still holds the old bytes (same file, its recorded size and
//     checksum, perhaps with lines appended since): not done, so the purge
//     file is cut back to its length before (removed if the purge made it)
//     and the work file removed;
//   - the log holds the kept lines (the file the purge put there, the
//     recorded size and checksum of the kept lines): done, so only the work
//     file (if still there) and the notes go;
//   - anything else: nothing is touched, and one line says so.
#pragma once

#include <cstdint>
#include <string>

#include "files/file_ops.h"
#include "files/pending_note.h"

namespace tmx {

// The work file of kept lines, in the current directory of the purge.
inline constexpr const char* kPurgeWorkFile = "TEMP.DAT";

// Written first before anything is made (the files to come not marked
// yet), again once the purge file and TEMP.DAT are open, and a last time
// when the copy is whole and synced.
struct PurgeIntent {
  FileMark log;              // the log before the purge (its real path)
  std::uint64_t logSum = 0;  // checksum of all of its bytes
  // The purge file: as it was before, or, when the purge makes it
  // (purgeMade), as made; not marked (exists false) until it is.
  FileMark purge;
  bool purgeMade = false;
  FileMark work;  // TEMP.DAT as made, empty; not marked until it is
  // Once the copy is whole and synced:
  bool copied = false;
  FileMark newLog;              // the file that goes under the log's name
  std::uint64_t newLogSum = 0;  // checksum of its newLog.size bytes
  off_t purgedBytes = 0;        // appended to the purge file
  std::uint64_t purgedSum = 0;  // checksum of those bytes
};

// "<the log's real path>.purge-intent".
std::string PurgeIntentName(const std::string& logName);
// "<purge file>.purge-pending", the note beside the purge file.
std::string PurgePendingName(const std::string& purgeFile);

// The intent under intentName, whole or not at all (pending_note.h).
bool WritePurgeIntent(const std::string& intentName, const PurgeIntent& intent,
                      const FileOps& ops = {}, int* error = nullptr);
// The note beside intent.purge naming intentName.
bool WritePurgePending(const std::string& intentName, const PurgeIntent& intent,
                       const FileOps& ops = {}, int* error = nullptr);
// The note beside the purge file (when it names this intent), then the
// intent: an intent without its note is still finished the same way.
void RemovePurgeIntent(const std::string& intentName,
                       const std::string& purgeFile, const FileOps& ops = {});

// The purge file and the work file as before the purge: the purge file cut
// back to its length before (removed when the purge made it), the work
// file removed, each only while it is the file marked (or, not marked yet,
// an empty file of this user that no one holds). `appended`: lines may have
// been appended to the purge file. False, with nothing more done, when the
// purge file is neither as the intent says it left it nor back as it was
// before (an undo killed half way leaves it so; the next one goes on).
bool UndoPurgeFiles(const PurgeIntent& intent, bool appended,
                    const FileOps& ops = {});

// The intent under intentName, when it is trusted; else false, with one
// line in *why saying what was found ("" when there is none).
bool ReadPurgeIntent(const std::string& intentName, PurgeIntent& intent,
                     std::string* why);
// The intent the note beside a purge file names; "" when there is no
// note, or it is not to be trusted (then *why says so).
std::string PendingIntentOf(const std::string& purgeFile, std::string* why);

enum class PurgeLeftover {
  None,       // no intent: nothing to do
  Finished,   // the purge was done; its notes and work file went
  Undone,     // the purge was not done; the purge file is as before
  LeftAlone,  // an intent that is not to be trusted or does not fit
};

struct PurgeLeftoverResult {
  PurgeLeftover what = PurgeLeftover::None;
  std::string line;  // one line for the user; "" for None
  // This user's own intent is still there, not finished: a writer of the
  // log must not write now, since what it adds could end in both files or
  // in neither once the intent is finished.
  bool blocksWriters = false;
};

// Finishes an intent beside the log named logName (as the settings or the
// command line name it). The caller holds the log's lock (flock LOCK_EX on
// the file under that name), so no purge is running on it.
PurgeLeftoverResult FinishPurgeIntent(const std::string& logName,
                                      const FileOps& ops = {});

}  // namespace tmx
