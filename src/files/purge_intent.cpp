#include "files/purge_intent.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "files/safe_file.h"
#include "files/same_file.h"
#include "files/small_file.h"

namespace tmx {

namespace {

constexpr const char* kIntentKind = "TMXREPORT PURGE INTENT 2";
constexpr const char* kPendingKind = "TMXREPORT PURGE PENDING 2";

std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SetSum(Note& n, const char* key, std::uint64_t sum) {
  NoteSet(n, key, std::to_string(sum));
}

bool GetSum(const Note& n, const char* key, std::uint64_t& sum) {
  const std::string* text = NoteGet(n, key);
  if (text == nullptr || text->empty()) return false;
  auto [end, ec] =
      std::from_chars(text->data(), text->data() + text->size(), sum);
  return ec == std::errc() && end == text->data() + text->size();
}

bool GetFlag(const Note& n, const char* key, bool& flag) {
  std::int64_t v = 0;
  if (!NoteGetNumber(n, key, v) || (v != 0 && v != 1)) return false;
  flag = v == 1;
  return true;
}

bool ParseIntent(const Note& n, PurgeIntent& i) {
  std::int64_t purged = 0;
  bool ok = NoteGetMark(n, "log", i.log) && GetSum(n, "log-sum", i.logSum) &&
            NoteGetMark(n, "purge", i.purge) &&
            GetFlag(n, "purge-made", i.purgeMade) &&
            NoteGetMark(n, "work", i.work) && GetFlag(n, "copied", i.copied);
  if (ok && i.copied) {
    ok = NoteGetMark(n, "new-log", i.newLog) &&
         GetSum(n, "new-log-sum", i.newLogSum) &&
         NoteGetNumber(n, "purged-bytes", purged) && purged >= 0 &&
         GetSum(n, "purged-sum", i.purgedSum);
    i.purgedBytes = static_cast<off_t>(purged);
  }
  // The log was there; the purge file was or is to be made.
  return ok && i.log.exists && (i.purge.exists || i.purgeMade) &&
         (!i.copied || (i.newLog.exists && i.purge.exists && i.work.exists));
}

// The files a purge acts on are this user's, others may not write them.
SmallFileRules Yours() {
  SmallFileRules rules;
  rules.own = Own::Yours;
  return rules;
}

// What the log under its real path holds now, against the intent.
enum class LogHolds { Before, After, Other };

bool HoldsPrefix(int fd, const struct stat& st, const FileMark& mark,
                 std::uint64_t sum) {
  std::uint64_t now = 0;
  return st.st_dev == mark.dev && st.st_ino == mark.ino &&
         st.st_size >= mark.size && ChecksumRange(fd, 0, mark.size, now) &&
         now == sum;
}

LogHolds WhatTheLogHolds(const PurgeIntent& i) {
  struct stat st {};
  const int fd = OpenChecked(i.log.path, Yours(), O_RDONLY, nullptr, &st);
  if (fd < 0) return LogHolds::Other;
  LogHolds holds = LogHolds::Other;
  if (HoldsPrefix(fd, st, i.log, i.logSum)) {
    holds = LogHolds::Before;
  } else if (i.copied && HoldsPrefix(fd, st, i.newLog, i.newLogSum)) {
    holds = LogHolds::After;
  }
  ::close(fd);
  return holds;
}

// Removes the marked file when it is still that file and no running
// program holds it (a work file of a purge of another log, from the same
// directory, is locked). True when it is gone or was never there.
bool RemoveMarked(const FileMark& mark, const FileOps& ops) {
  struct stat st {};
  if (::lstat(mark.path.c_str(), &st) != 0) return errno == ENOENT;
  const int fd = OpenMarked(mark, O_RDONLY);
  if (fd < 0) return false;
  bool gone = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, mark.path) &&
              ops.unlink(mark.path.c_str()) == 0;
  ::close(fd);
  if (gone) SyncDirectory(DirectoryOf(mark.path));
  return gone;
}

// Whether the purge file ends with exactly what the purge appended.
bool EndsWithTheAppend(const PurgeIntent& i) {
  const int fd = OpenMarked(i.purge, O_RDONLY);
  if (fd < 0) return false;
  struct stat st {};
  std::uint64_t sum = 0;
  const bool ok =
      ::fstat(fd, &st) == 0 && st.st_size == i.purge.size + i.purgedBytes &&
      ChecksumRange(fd, i.purge.size, st.st_size, sum) && sum == i.purgedSum;
  ::close(fd);
  return ok;
}

// Whether the purge file is back as it was before the purge: an undo that
// was itself killed cut it back (or removed the one the purge made) before
// it could remove the notes. Nothing is left to undo in it then.
bool BackAsBefore(const PurgeIntent& i) {
  if (i.purgeMade) {
    struct stat st {};
    return ::lstat(i.purge.path.c_str(), &st) != 0 && errno == ENOENT;
  }
  const int fd = OpenMarked(i.purge, O_RDONLY);
  if (fd < 0) return false;
  struct stat st {};
  const bool before = ::fstat(fd, &st) == 0 && st.st_size == i.purge.size;
  ::close(fd);
  return before;
}

// A file not marked yet, that the purge may have made before it was
// killed: taken only while it is empty, this user's and held by no one.
bool RemoveIfEmpty(const std::string& path, const FileOps& ops) {
  SmallFile fault;
  struct stat st {};
  const int fd = OpenChecked(path, Yours(), O_RDONLY, &fault, &st);
  if (fd < 0) return fault.fault == ReadFault::Missing;
  const bool gone = st.st_size == 0 &&
                    ::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, path) &&
                    ops.unlink(path.c_str()) == 0;
  ::close(fd);
  if (gone) SyncDirectory(DirectoryOf(path));
  return gone;
}

PurgeLeftoverResult Result(PurgeLeftover what, std::string line,
                           bool blocks = false) {
  return {what, std::move(line), blocks};
}

}  // namespace

bool UndoPurgeFiles(const PurgeIntent& i, bool appended, const FileOps& ops) {
  bool ok = true;
  if (!i.purge.exists) {
    ok = !i.purgeMade || RemoveIfEmpty(i.purge.path, ops);
  } else if (appended && i.copied && !EndsWithTheAppend(i) &&
             !BackAsBefore(i)) {
    return false;
  } else if (i.purgeMade) {
    const FileMark now = MarkFile(i.purge.path);
    ok = (appended || now.size == 0) && RemoveMarked(i.purge, ops);
  } else if (appended) {
    ok = CutBack(i.purge, ops);
  }
  if (!ok) return false;
  if (i.work.exists) {
    RemoveMarked(i.work, ops);
  } else {
    RemoveIfEmpty(i.work.path, ops);
  }
  SyncDirectory(DirectoryOf(i.work.path));
  return true;
}

std::string PurgeIntentName(const std::string& logName) {
  return RealPath(logName) + ".purge-intent";
}

std::string PurgePendingName(const std::string& purgeFile) {
  return purgeFile + ".purge-pending";
}

bool WritePurgeIntent(const std::string& intentName, const PurgeIntent& i,
                      const FileOps& ops, int* error) {
  Note n;
  n.kind = kIntentKind;
  NoteSetMark(n, "log", i.log);
  SetSum(n, "log-sum", i.logSum);
  NoteSetMark(n, "purge", i.purge);
  NoteSetNumber(n, "purge-made", i.purgeMade ? 1 : 0);
  NoteSetMark(n, "work", i.work);
  NoteSetNumber(n, "copied", i.copied ? 1 : 0);
  if (i.copied) {
    NoteSetMark(n, "new-log", i.newLog);
    SetSum(n, "new-log-sum", i.newLogSum);
    NoteSetNumber(n, "purged-bytes", i.purgedBytes);
    SetSum(n, "purged-sum", i.purgedSum);
  }
  return WriteNote(intentName, n, ops, error);
}

bool WritePurgePending(const std::string& intentName, const PurgeIntent& i,
                       const FileOps& ops, int* error) {
  Note n;
  n.kind = kPendingKind;
  NoteSet(n, "intent", intentName);
  return WriteNote(PurgePendingName(i.purge.path), n, ops, error);
}

void RemovePurgeIntent(const std::string& intentName,
                       const std::string& purgeFile, const FileOps& ops) {
  std::string why;
  if (PendingIntentOf(purgeFile, &why) == intentName) {
    // Kept with its intent until it goes: the next start finds it that way.
    if (!RemoveNote(PurgePendingName(purgeFile), ops)) return;
  }
  RemoveNote(intentName, ops);
}

bool ReadPurgeIntent(const std::string& intentName, PurgeIntent& intent,
                     std::string* why) {
  const NoteRead r = ReadNote(intentName, kIntentKind);
  std::string line;
  if (r.status == NoteStatus::Untrusted) {
    line = "FILE " + intentName + " " + r.why + ": LEFT ALONE.";
  } else if (r.status == NoteStatus::Trusted && !ParseIntent(r.note, intent)) {
    line = "FILE " + intentName + " IS NOT A PURGE INTENT: LEFT ALONE.";
  }
  if (why) *why = line;
  return r.status == NoteStatus::Trusted && line.empty();
}

std::string PendingIntentOf(const std::string& purgeFile, std::string* why) {
  const std::string name = PurgePendingName(purgeFile);
  const NoteRead r = ReadNote(name, kPendingKind);
  const std::string* intent =
      r.status == NoteStatus::Trusted ? NoteGet(r.note, "intent") : nullptr;
  if (r.status == NoteStatus::Untrusted ||
      (r.status == NoteStatus::Trusted &&
       (intent == nullptr || intent->empty()))) {
    if (why) {
      *why = "FILE " + name + " " +
             (r.why.empty() ? std::string("IS NOT A PURGE NOTE") : r.why) +
             ": LEFT ALONE.";
    }
    return "";
  }
  return intent ? *intent : "";
}

PurgeLeftoverResult FinishPurgeIntent(const std::string& logName,
                                      const FileOps& ops) {
  const std::string name = PurgeIntentName(logName);
  PurgeIntent i;
  std::string why;
  if (!ReadPurgeIntent(name, i, &why)) {
    return why.empty() ? Result(PurgeLeftover::None, "")
                       : Result(PurgeLeftover::LeftAlone, why);
  }
  // Only the files this log's purge works on: the log itself, TEMP.DAT.
  if (i.log.path != RealPath(logName) ||
      BaseOf(i.work.path) != kPurgeWorkFile) {
    return Result(PurgeLeftover::LeftAlone,
                  "FILE " + name + " NAMES FILES NOT OF THIS LOG: LEFT ALONE.");
  }
  // The note beside the purge file may have been half written.
  RemoveLeftovers(PurgePendingName(i.purge.path));
  const std::string stopped = "AN INTERRUPTED PURGE OF " + logName;
  switch (WhatTheLogHolds(i)) {
    case LogHolds::After:
      RemoveMarked(i.work, ops);
      RemovePurgeIntent(name, i.purge.path, ops);
      return Result(PurgeLeftover::Finished, stopped + " WAS FINISHED.");
    case LogHolds::Before:
      if (!UndoPurgeFiles(i, PendingIntentOf(i.purge.path, &why) == name,
                          ops)) {
        return Result(PurgeLeftover::LeftAlone,
                      stopped + " IS LEFT ALONE: FILE " + i.purge.path +
                          " CHANGED SINCE.",
                      true);
      }
      RemovePurgeIntent(name, i.purge.path, ops);
      return Result(PurgeLeftover::Undone,
                    stopped + " WAS UNDONE: THE LOG WAS NOT CHANGED.");
    case LogHolds::Other: break;
  }
  return Result(PurgeLeftover::LeftAlone,
                stopped + " IS LEFT ALONE: THE LOG FILE CHANGED SINCE.", true);
}

}  // namespace tmx
