#include "output/printer_note.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "files/pending_note.h"
#include "files/same_file.h"
#include "files/small_file.h"

namespace tmx {

namespace {

constexpr const char* kNoteKind = "TMXREPORT PRINTOUT PENDING 1";
constexpr std::string_view kNoteSuffix = ".print-pending";
// The note holds a checksum of this much of the file before the mark, so a
// new file that got the old one's inode number is not taken for it.
constexpr off_t kTailBytes = 64 * 1024;

bool TailSum(int fd, off_t size, std::uint64_t& sum) {
  return ChecksumRange(fd, size > kTailBytes ? size - kTailBytes : 0, size,
                       sum);
}

// The checksum before the mark of the file open for writing only on fd,
// read through a descriptor of its own.
bool TailSumOf(int fd, const FileMark& mark, std::uint64_t& sum) {
  struct stat a {};
  struct stat b {};
  const int reader = OpenChecked(mark.path, {}, O_RDONLY, nullptr, &b);
  if (reader < 0) return false;
  const bool ok = ::fstat(fd, &a) == 0 && SameInode(a, b) &&
                  TailSum(reader, mark.size, sum);
  ::close(reader);
  return ok;
}

bool NoteGetSum(const Note& note, std::uint64_t& sum) {
  const std::string* text = NoteGet(note, "tail-sum");
  if (text == nullptr || text->empty()) return false;
  auto [end, ec] =
      std::from_chars(text->data(), text->data() + text->size(), sum);
  return ec == std::errc() && end == text->data() + text->size();
}

// The file itself, absolute: a printer name may be a link to it, and a note
// names the file, which is opened again without following links.
std::string RealPathOf(const std::string& path) {
  std::string real = path;
  if (char* r = ::realpath(path.c_str(), nullptr)) {
    real = r;
    std::free(r);
  }
  return real;
}

bool LockWithin(int fd, int waitMillis, int* error) {
  for (int waited = 0;; waited += 10) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK || waited >= waitMillis) {
      if (error) *error = errno;
      return false;
    }
    const timespec pause{0, 10'000'000};
    ::nanosleep(&pause, nullptr);
  }
}

bool SameMark(const FileMark& a, const FileMark& b) {
  return a.path == b.path && a.exists == b.exists && a.dev == b.dev &&
         a.ino == b.ino && a.size == b.size;
}

// Under the file's lock: whether the note, read again, is still the one
// first read (an append that finished meanwhile took it away), and the file
// still holds the torn printout after the mark. *stale: the note is left of
// a file that has no torn printout to take out.
bool StillTornPrintout(int fd, const struct stat& st, const std::string& name,
                       const FileMark& first, bool* stale) {
  const NoteRead again = ReadNote(name, kNoteKind);
  FileMark mark;
  std::uint64_t noted = 0;
  if (again.status != NoteStatus::Trusted ||
      !NoteGetMark(again.note, "file", mark) || !SameMark(mark, first) ||
      !NoteGetSum(again.note, noted)) {
    return false;  // gone, or changed: the next start looks again
  }
  // Shorter: someone has cut the file since, and nothing of the torn
  // printout is left to take out; another text before the mark: a new file
  // under the old one's inode number.
  std::uint64_t sum = 0;
  *stale = st.st_size <= mark.size || !TailSum(fd, mark.size, sum) ||
           sum != noted;
  return !*stale;
}

}  // namespace

std::string PrinterNoteName(const std::string& printerPath) {
  return printerPath + std::string(kNoteSuffix);
}

bool BeginPrintout(int fd, const std::string& path, int waitMillis,
                   const FileOps& ops, int* error) {
  if (!LockWithin(fd, waitMillis, error)) return false;
  const FileMark mark = MarkOf(fd, RealPathOf(path));
  std::uint64_t sum = 0;
  // A file that cannot be read back cannot be told from another later.
  if (!TailSumOf(fd, mark, sum)) return true;
  Note note;
  note.kind = kNoteKind;
  NoteSetMark(note, "file", mark);
  NoteSet(note, "tail-sum", std::to_string(sum));
  WriteNote(PrinterNoteName(path), note, ops);
  return true;
}

bool EndPrintout(int fd, const std::string& path, const FileOps& ops,
                 int* error) {
  const bool synced = SyncFile(fd, ops, error);
  if (synced) RemoveNote(PrinterNoteName(path), ops);
  ::flock(fd, LOCK_UN);
  return synced;
}

std::string FinishPrinterNote(const std::string& printerPath) {
  const std::string name = PrinterNoteName(printerPath);
  const NoteRead read = ReadNote(name, kNoteKind);
  if (read.status == NoteStatus::Absent) return "";
  FileMark mark;
  if (read.status == NoteStatus::Untrusted) {
    return "FILE " + name + " " + read.why + ": LEFT ALONE.";
  }
  if (!NoteGetMark(read.note, "file", mark)) {
    return "FILE " + name + " IS NOT A NOTE OF THIS PROGRAM: LEFT ALONE.";
  }
  struct stat st {};
  if (::stat(printerPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_dev != mark.dev || st.st_ino != mark.ino) {
    // The torn file is no longer the printer file: nothing here to cut.
    RemoveNote(name);
    return "";
  }
  if (RealPathOf(printerPath) != mark.path) {
    return "FILE " + name + " NAMES ANOTHER FILE THAN " + printerPath +
           ": LEFT ALONE.";
  }
  bool stale = false;
  const auto stillTorn = [&](int fd, const struct stat& now) {
    return StillTornPrintout(fd, now, name, mark, &stale);
  };
  std::string why;
  switch (CutBackTo(mark, stillTorn, {}, &why)) {
    case CutBackResult::Cut:
      RemoveNote(name);
      return "AN INTERRUPTED PRINTOUT WAS TAKEN OUT OF " + printerPath + ".";
    case CutBackResult::NotTheFile:
    case CutBackResult::Failed:
      return "FILE " + printerPath + " " + why + ": LEFT ALONE.";
    case CutBackResult::NotWanted:
      if (stale) RemoveNote(name);
      break;
    // Locked: an append is still running, and the note is its own.
    case CutBackResult::InUse:
    case CutBackResult::AsMarked:
    case CutBackResult::Shorter: break;
  }
  return "";
}

std::vector<std::string> FinishPrinterNotes(const std::string& dir) {
  std::vector<std::string> said;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return said;
  std::vector<std::string> printers;
  while (dirent* e = ::readdir(d)) {
    const std::string_view entry = e->d_name;
    if (entry.size() <= kNoteSuffix.size() ||
        entry.substr(entry.size() - kNoteSuffix.size()) != kNoteSuffix) {
      continue;
    }
    const std::string base(entry.substr(0, entry.size() - kNoteSuffix.size()));
    printers.push_back(dir == "." ? base : dir + "/" + base);
  }
  ::closedir(d);
  for (const std::string& printer : printers) {
    std::string line = FinishPrinterNote(printer);
    if (!line.empty()) said.push_back(std::move(line));
  }
  return said;
}

}  // namespace tmx
