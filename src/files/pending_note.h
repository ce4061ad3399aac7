// A pending note: what a program writes down before a change it must finish
// or undo should it be killed half way (a purge that touches two files, an
// append that must land whole), and reads back at its next start.
//
// A note is a small text file: a heading line naming its kind, then one
// "key value" line per field. It is written by the safe writer (a temporary
// file, synced, renamed over the name), always with mode 0600, so it is
// either whole or absent.
//
// A note is only trusted when it cannot have been planted: it is read by the
// small-file reader (small_file.h) without following a link and without
// blocking, and must be a regular file of this user, with one link,
// writable by no one else (Own::PrivateNote), and small. The files a note
// names are trusted just as little: before acting on one, the caller checks
// that it is the file it expects from its own settings (the log, TEMP.DAT,
// the printer file) and opens it by OpenMarked, which checks the device,
// inode and owner the note recorded on the open descriptor. Anything else is left alone and
// said in one line.
//
// The usual life of a note beside a file F:
//   1. Mark F (MarkFile), put the mark and whatever else is needed to finish
//      in a Note, WriteNote, and only then change F.
//   2. When the change is whole, RemoveNote.
//   3. At the next start, ReadNote; if Trusted, and the names in it are the
//      expected ones, finish or undo (for an append: CutBack to the mark);
//      then RemoveNote. Untrusted notes are reported and left in place.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/file_ops.h"
#include "files/own_file.h"

namespace tmx {

// A file as it was when the note was written.
struct FileMark {
  std::string path;     // absolute, with no line end
  bool exists = false;  // false: the other fields are 0
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
};

// What a note holds. Keys have no blank and no line end; values no line end.
struct Note {
  std::string kind;  // the heading line, e.g. "TMXREPORT PURGE INTENT 2"
  std::vector<std::pair<std::string, std::string>> fields;
};

// Sets (or replaces) a field.
void NoteSet(Note& note, std::string_view key, std::string_view value);
void NoteSetNumber(Note& note, std::string_view key, std::int64_t value);
// The field's value; nullptr when the note has no such field.
const std::string* NoteGet(const Note& note, std::string_view key);
// The field as a decimal number (optionally signed); false when it is
// missing or not entirely a number.
bool NoteGetNumber(const Note& note, std::string_view key, std::int64_t& value);

// A mark as the fields prefix, prefix + "-id" (device and inode) and
// prefix + "-size"; read back whole or not at all.
void NoteSetMark(Note& note, std::string_view prefix, const FileMark& mark);
bool NoteGetMark(const Note& note, std::string_view prefix, FileMark& mark);

// The mark of an open file, under the name it was opened by (made absolute).
FileMark MarkOf(int fd, const std::string& path);
// The mark of the file under a name, not following a link at its end;
// exists is false when there is no file (or a link) there.
FileMark MarkFile(const std::string& path);

// Writes the note under name, whole or not at all, mode 0600 whatever was
// there before. False, with errno in *error, when it cannot be written or a
// field would not read back (EINVAL: a key or value with a line end).
bool WriteNote(const std::string& name, const Note& note,
               const FileOps& ops = {}, int* error = nullptr);

enum class NoteStatus {
  Absent,     // nothing under the name
  Trusted,    // this user's own private note of the expected kind
  Untrusted,  // something is there, but not to be acted on: see why
};

struct NoteRead {
  NoteStatus status = NoteStatus::Absent;
  Note note;        // filled when Trusted
  std::string why;  // when Untrusted: "IS A LINK", "IS NOT YOURS", ...
};

// Reads the note under name, trusting it only as the top of this file says
// and only when its heading is kind. Never blocks, never follows a link.
NoteRead ReadNote(const std::string& name, std::string_view kind);

// Removes the note and makes that durable; the temporary files an
// interrupted WriteNote left beside it go too. False when a note is still
// there (errno of the unlink in *error).
bool RemoveNote(const std::string& name, const FileOps& ops = {},
                int* error = nullptr);

// Opens mark.path (flags as for open; O_NOFOLLOW, O_NONBLOCK and O_CLOEXEC
// are added) only when it is still the marked file: a regular file of this
// user that others may not write (Own::Yours), with the mark's device and
// inode. Returns the descriptor, or -1 with a reason in *why ("IS A LINK",
// "IS NOT THE FILE THE NOTE NAMES", ...).
int OpenMarked(const FileMark& mark, int flags, std::string* why = nullptr);

// A 64-bit checksum of bytes fed in pieces of any size: the same bytes give
// the same value however they are cut, and a change of any bit, or of the
// length, gives another (barring a chance of one in 2^64; nothing here
// defends against a forger, the notes' trust does).
struct Checksum {
  void Add(std::string_view data);
  std::uint64_t Value() const;

  std::uint64_t sum = 0xCBF29CE484222325ULL;
  std::uint64_t word = 0;  // the bytes of a word not yet complete
  int have = 0;            // how many
  std::uint64_t length = 0;
};

// A checksum of bytes [from, to) of an open file, 64 bits; false when they
// cannot all be read (the file is shorter, or a read fails).
bool ChecksumRange(int fd, off_t from, off_t to, std::uint64_t& sum);
// The checksum of data, the same as ChecksumRange over a file holding it.
std::uint64_t ChecksumOf(std::string_view data);

// The one way back to a mark: the marked file is opened (OpenMarked, for
// reading and writing) and locked (flock, without waiting: a writer that
// appends under a note holds that lock, so a start never cuts back what a
// running instance is still writing); then, under the lock, `stillTorn`
// (when given) says whether the cut is still wanted, for a caller that
// must read its note again once no writer can change it; then the file is
// cut back to mark.size and synced. Each outcome leaves the file as it was
// but Cut.
enum class CutBackResult {
  Cut,         // the bytes after the mark went, and that is on disk
  AsMarked,    // the file had mark.size bytes already
  Shorter,     // it has fewer than the mark: *why "IS SHORTER THAN THE NOTE
               // SAYS"
  InUse,       // another program holds its lock: *why "IS IN USE BY ANOTHER
               // PROGRAM"
  NotWanted,   // stillTorn said no
  NotTheFile,  // it is not (or no longer) the marked file: *why as
               // OpenMarked says it
  Failed,      // the cut or the sync failed: *why "CANNOT BE CUT BACK: " +
               // ErrorText
};
using StillTorn = std::function<bool(int fd, const struct stat& st)>;
CutBackResult CutBackTo(const FileMark& mark, const StillTorn& stillTorn,
                        const FileOps& ops = {}, std::string* why = nullptr);

// CutBackTo without a check under the lock: true when the file then has
// mark.size bytes (Cut or AsMarked).
bool CutBack(const FileMark& mark, const FileOps& ops = {},
             std::string* why = nullptr);

}  // namespace tmx
