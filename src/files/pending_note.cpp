/*
 * Keeps small text notes about files and uses the marks in them to bring a file back to a recorded
 * length. A note is a kind line followed by "key value" lines; WriteNote refuses whatever
 * ParseNote could not read back. A mark joins a path with device, inode and size, so OpenMarked
 * can tell the recorded file from another one now under its name. CutBackTo builds on that, taking
 * a lock before it compares sizes and truncates. The checksums depend only on the bytes, not on
 * how they were split into pieces.
 */
#include "files/pending_note.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/safe_file.h"
#include "files/small_file.h"

namespace tmx {

namespace {

// A note holds a few paths and numbers; anything bigger is not one.
constexpr std::size_t kMostNoteBytes = 64 * 1024;
// The most ChecksumRange holds in memory at once.
constexpr std::size_t kSumChunk = std::size_t{1} << 20;

// Joins the current directory to a relative path without resolving links or "..". If the directory
// cannot be found the result begins with "./", which NoteGetMark refuses.
std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char* cwd = ::getcwd(nullptr, 0);
  std::string dir = cwd ? cwd : ".";
  std::free(cwd);
  return dir + "/" + path;
}

bool ParseUnsigned(std::string_view text, unsigned long long& value) {
  if (text.empty()) return false;
  auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "12x" stops early and is refused, as are a sign and a
  // leading blank.
  return ec == std::errc() && end == text.data() + text.size();
}

// note must come in empty, since a key already present counts as said twice. After a false return
// it may hold some of the fields.
bool ParseNote(const std::string& text, std::string_view kind, Note& note) {
  std::size_t at = text.find('\n');
  if (at == std::string::npos || text.compare(0, at, kind) != 0 ||
      at != kind.size()) {
    return false;
  }
  note.kind = std::string(kind);
  for (++at; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;  // the last line is torn
    const std::string_view line(text.data() + at, end - at);
    const std::size_t blank = line.find(' ');
    // The first blank ends the key, so a value may hold blanks itself or be empty; a line without
    // a blank or without a key is refused.
    if (blank == 0 || blank == std::string_view::npos) return false;
    const std::string_view key = line.substr(0, blank);
    if (NoteGet(note, key) != nullptr) return false;  // said twice
    note.fields.emplace_back(key, line.substr(blank + 1));
    at = end + 1;
  }
  return true;
}

// What a 64-bit word does to the sum: multiply and fold, so every bit of
// every word reaches the result.
std::uint64_t Mix(std::uint64_t sum, std::uint64_t word) {
  sum = (sum ^ word) * 0x9E3779B97F4A7C15ULL;
  // Multiplying carries bits only upward; the shift brings the high ones back down.
  return sum ^ (sum >> 29);
}

}  // namespace

// Replacing an existing value keeps each key single, which ParseNote insists on.
void NoteSet(Note& note, std::string_view key, std::string_view value) {
  for (auto& [k, v] : note.fields) {
    if (k == key) {
      v = std::string(value);
      return;
    }
  }
  note.fields.emplace_back(key, value);
}

void NoteSetNumber(Note& note, std::string_view key, std::int64_t value) {
  NoteSet(note, key, std::to_string(value));
}

// The pointer leads into the note and lasts only until its fields change.
const std::string* NoteGet(const Note& note, std::string_view key) {
  for (const auto& [k, v] : note.fields) {
    if (k == key) return &v;
  }
  return nullptr;
}

bool NoteGetNumber(const Note& note, std::string_view key,
                   std::int64_t& value) {
  const std::string* text = NoteGet(note, key);
  if (text == nullptr || text->empty()) return false;
  auto [end, ec] =
      std::from_chars(text->data(), text->data() + text->size(), value);
  // value may have been changed even when this is false: "12x" leaves 12 in it.
  return ec == std::errc() && end == text->data() + text->size();
}

// With prefix "log", device 5, inode 77 and size 300, the fields are "log" with the path, "log-id"
// with "5 77" and "log-size" with "300". A file that does not exist gets "none" and 0.
void NoteSetMark(Note& note, std::string_view prefix, const FileMark& mark) {
  const std::string p(prefix);
  NoteSet(note, p, mark.path);
  NoteSet(note, p + "-id",
          mark.exists
              ? std::to_string(mark.dev) + " " + std::to_string(mark.ino)
              : "none");
  NoteSetNumber(note, p + "-size", mark.exists ? mark.size : 0);
}

bool NoteGetMark(const Note& note, std::string_view prefix, FileMark& mark) {
  const std::string p(prefix);
  const std::string* path = NoteGet(note, p);
  const std::string* id = NoteGet(note, p + "-id");
  std::int64_t size = 0;
  // A relative path would mean another file when read from another directory, so it is refused.
  if (path == nullptr || path->empty() || (*path)[0] != '/' || id == nullptr ||
      !NoteGetNumber(note, p + "-size", size) || size < 0) {
    return false;
  }
  // Filled apart from mark, so the caller's mark stays untouched when a later check fails.
  FileMark m;
  m.path = *path;
  if (*id != "none") {
    const std::size_t blank = id->find(' ');
    unsigned long long dev = 0, ino = 0;
    if (blank == std::string::npos ||
        !ParseUnsigned(std::string_view(*id).substr(0, blank), dev) ||
        !ParseUnsigned(std::string_view(*id).substr(blank + 1), ino)) {
      return false;
    }
    m.exists = true;
    m.dev = static_cast<dev_t>(dev);
    m.ino = static_cast<ino_t>(ino);
    m.size = static_cast<off_t>(size);
  } else if (size != 0) {
    // No file but a size: the fields contradict each other.
    return false;
  }
  mark = std::move(m);
  return true;
}

// Describes the open file itself, whatever its name leads to by now; path is only recorded.
FileMark MarkOf(int fd, const std::string& path) {
  FileMark mark;
  mark.path = Absolute(path);
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    mark.exists = true;
    mark.dev = st.st_dev;
    mark.ino = st.st_ino;
    mark.size = st.st_size;
  }
  return mark;
}

FileMark MarkFile(const std::string& path) {
  FileMark mark;
  mark.path = Absolute(path);
  struct stat st {};
  // lstat does not follow a link, so a link is marked like a file that is not there.
  if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    mark.exists = true;
    mark.dev = st.st_dev;
    mark.ino = st.st_ino;
    mark.size = st.st_size;
  }
  return mark;
}

bool WriteNote(const std::string& name, const Note& note, const FileOps& ops,
               int* error) {
  std::string text = note.kind + "\n";
  bool fits = note.kind.find('\n') == std::string::npos;
  for (const auto& [key, value] : note.fields) {
    // A blank or line end in a key, or a line end in a value, would be split differently on
    // reading. One such field stops the whole note before a file is begun.
    fits = fits && !key.empty() &&
           key.find_first_of(" \n") == std::string::npos &&
           value.find('\n') == std::string::npos;
    text += key + " " + value + "\n";
  }
  if (!fits) {
    if (error) *error = EINVAL;
    return false;
  }
  PendingFile f;
  f.exactMode = true;
  // Mode 0600 gives group and others no write access, which the PrivateNote rule in ReadNote asks
  // for.
  bool ok = BeginPendingFile(f, name, 0600, ops);
  if (ok) {
    WritePendingFile(f, text);
    ok = CommitPendingFile(f);
  }
  if (!ok && error) *error = f.error;
  return ok;
}

NoteRead ReadNote(const std::string& name, std::string_view kind) {
  NoteRead read;
  SmallFileRules rules;
  rules.most = kMostNoteBytes;
  rules.own = Own::PrivateNote;
  const SmallFile file = ReadSmallFile(name, rules);
  if (file.fault == ReadFault::Missing) return read;
  // Set before the checks, so each failure below keeps it and only a note that parsed becomes
  // Trusted.
  read.status = NoteStatus::Untrusted;
  if (file.fault == ReadFault::TooLarge) {
    read.why = "IS TOO LONG FOR A NOTE";
  } else if (!file.Read()) {
    read.why = ReadFaultText(file);
  } else if (!ParseNote(file.text, kind, read.note)) {
    read.why = "IS NOT A NOTE OF THIS PROGRAM";
    // Drops the fields read before the fault.
    read.note = Note{};
  } else {
    read.status = NoteStatus::Trusted;
  }
  return read;
}

bool RemoveNote(const std::string& name, const FileOps& ops, int* error) {
  RemoveLeftovers(name);
  // A note already gone is what the caller wanted, so ENOENT is success.
  if (ops.unlink(name.c_str()) != 0 && errno != ENOENT) {
    if (error) *error = errno;
    return false;
  }
  SyncDirectory(DirectoryOf(name));
  return true;
}

// On success the descriptor is the caller's to close. The size is not compared here, because the
// file may have grown since it was marked.
int OpenMarked(const FileMark& mark, int flags, std::string* why) {
  const auto fail = [&](const std::string& reason) {
    if (why) *why = reason;
    return -1;
  };
  if (!mark.exists) return fail("IS NOT THE FILE THE NOTE NAMES");
  SmallFileRules rules;
  rules.own = Own::Yours;
  SmallFile fault;
  struct stat st {};
  const int fd = OpenChecked(mark.path, rules, flags, &fault, &st);
  if (fd < 0) {
    const bool notOpened = fault.fault == ReadFault::CannotRead ||
                           fault.fault == ReadFault::Missing;
    return fail(notOpened ? "CANNOT BE OPENED: " + ErrorText(fault.error)
                          : ReadFaultText(fault));
  }
  // The path may name a new file by now; device and inode show whether it is still the marked one.
  if (st.st_dev != mark.dev || st.st_ino != mark.ino) {
    ::close(fd);
    return fail("IS NOT THE FILE THE NOTE NAMES");
  }
  return fd;
}

// Eight bytes at a time where the pieces allow, the last few and the length
// at the end.
void Checksum::Add(std::string_view data) {
  const std::size_t n = data.size();
  length += n;
  std::size_t i = 0;
  const auto byte = [&](char c) {
    // The first byte goes lowest. have counts the bytes waiting in word between calls.
    word |= std::uint64_t{static_cast<unsigned char>(c)} << (8 * have);
    if (++have == 8) {
      sum = Mix(sum, word);
      word = 0;
      have = 0;
    }
  };
  // Completes a word begun by an earlier piece: with 3 bytes waiting and 10 new ones, 5 finish the
  // word and the other 5 wait, just as if all 13 had come at once.
  for (; i < n && have > 0; ++i) byte(data[i]);
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w = 0;
    // From the last byte down, so data[i] ends up lowest as in byte(), on a machine of either byte
    // order.
    for (int k = 7; k >= 0; --k) {
      w = (w << 8) |
          static_cast<unsigned char>(data[i + static_cast<std::size_t>(k)]);
    }
    sum = Mix(sum, w);
  }
  for (; i < n; ++i) byte(data[i]);
}

// The length tells apart data that differ only in zero bytes at the end: "a" and "a" with a NUL
// leave the same word but lengths 1 and 2. Nothing is changed, so more may be added afterwards.
std::uint64_t Checksum::Value() const { return Mix(Mix(sum, word), length); }

// Sums the bytes from from up to, but not including, to; an empty range gives the sum of no data.
bool ChecksumRange(int fd, off_t from, off_t to, std::uint64_t& sum) {
  Checksum s;
  std::vector<char> chunk(static_cast<std::size_t>(std::min<off_t>(
      static_cast<off_t>(kSumChunk), std::max<off_t>(to - from, 1))));
  for (off_t at = from; at < to;) {
    const std::size_t want = static_cast<std::size_t>(
        std::min<off_t>(static_cast<off_t>(chunk.size()), to - at));
    const ssize_t n = ReadSome(fd, chunk.data(), want, at);
    // The end of the file before to counts as a failure, and sum keeps its old value.
    if (n <= 0) return false;
    s.Add(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
    at += n;
  }
  sum = s.Value();
  return true;
}

std::uint64_t ChecksumOf(std::string_view data) {
  Checksum s;
  s.Add(data);
  return s.Value();
}

namespace {

CutBackResult Said(CutBackResult result, const std::string& text,
                   std::string* why) {
  if (why) *why = text;
  return result;
}

// Under the lock, on the marked file open on fd.
CutBackResult CutLocked(int fd, const FileMark& mark,
                        const StillTorn& stillTorn, const FileOps& ops,
                        std::string* why) {
  struct stat st {};
  // Asked again under the lock, as the file may have changed since it was opened.
  if (::fstat(fd, &st) != 0) {
    return Said(CutBackResult::Failed,
                "CANNOT BE CUT BACK: " + ErrorText(errno), why);
  }
  if (stillTorn && !stillTorn(fd, st))
    return CutBackResult::NotWanted;
  // ftruncate would lengthen a shorter file with zero bytes, so it must not get that far. With a
  // mark of 300, a file of 340 loses 40 bytes, one of 300 is left alone and one of 290 is
  // reported.
  if (st.st_size < mark.size) {
    return Said(CutBackResult::Shorter, "IS SHORTER THAN THE NOTE SAYS", why);
  }
  if (st.st_size == mark.size) return CutBackResult::AsMarked;
  int error = 0;
  if (::ftruncate(fd, mark.size) != 0) {
    error = errno;
  } else if (SyncFile(fd, ops, &error)) {
    return CutBackResult::Cut;
  }
  // Reached when either step failed; after a failed sync the file is already cut.
  return Said(CutBackResult::Failed, "CANNOT BE CUT BACK: " + ErrorText(error),
              why);
}

}  // namespace

CutBackResult CutBackTo(const FileMark& mark, const StillTorn& stillTorn,
                        const FileOps& ops, std::string* why) {
  const int fd = OpenMarked(mark, O_RDWR, why);
  if (fd < 0) return CutBackResult::NotTheFile;
  // Stands if another program holds the lock, since LOCK_NB returns at once instead of waiting.
  CutBackResult result = CutBackResult::InUse;
  // A file system without locks has no running writer to wait for.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) {
    result = CutLocked(fd, mark, stillTorn, ops, why);
  } else {
    Said(result, "IS IN USE BY ANOTHER PROGRAM", why);
  }
  ::close(fd);
  return result;
}

bool CutBack(const FileMark& mark, const FileOps& ops, std::string* why) {
  const CutBackResult r = CutBackTo(mark, nullptr, ops, why);
  // In both cases the file has the marked length.
  return r == CutBackResult::Cut || r == CutBackResult::AsMarked;
}

}  // namespace tmx
