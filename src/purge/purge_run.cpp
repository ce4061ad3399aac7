#include "purge/purge_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "files/file_ops.h"
#include "files/pending_note.h"
#include "files/purge_intent.h"
#include "files/safe_file.h"
#include "files/same_file.h"
#include "logdata/characters.h"
#include "logdata/date_time.h"

namespace tmx {

namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
constexpr char kCtrlZ = 26;

struct OutFile {
  std::string name;
  int fd = -1;
  std::string buffer;
  int error = 0;  // errno of the first failure
  Checksum sum;   // of what was written, for the intent
};

// Everything one purge holds between its steps.
struct Purge {
  PurgeRequest request;
  PurgeFileOps ops;
  int logFd = -1;  // holds the lock
  struct stat logStat {};
  std::string logPath;  // symlinks resolved: the file that is replaced
  std::string intentName;
  bool intentWritten = false;
  bool appending = false;  // the note beside the purge file is written
  PurgeIntent intent;
  OutFile purged;
  OutFile kept;
  bool purgedCreated = false;
  bool purgedUnended = false;  // its last line has no line end yet
  bool workMade = false;       // TEMP.DAT is this purge's own
  PurgeResult result;
};

bool Fail(Purge& p, const std::string& line) {
  p.result.outcome = PurgeOutcome::Failed;
  p.result.messages = {line, "NOTHING PURGED: THE LOG FILE IS UNCHANGED."};
  return false;
}

bool Flush(OutFile& f, const FileOps& ops) {
  if (f.error == 0 && WriteFully(f.fd, f.buffer, ops, &f.error)) {
    f.sum.Add(f.buffer);
  }
  f.buffer.clear();
  return f.error == 0;
}

std::string Absolute(const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  char* cwd = ::getcwd(nullptr, 0);
  std::string dir = cwd ? cwd : ".";
  std::free(cwd);
  return dir + "/" + name;
}


// The signals that end the program: its terminal's handlers end it at the
// latest a second after the first (at once on a second one), a default
// action at once. From the first note of a purge to the removal of the last
// they wait, blocked, so the program never ends half way through a purge:
// its notes, TEMP.DAT and what it appended to the purge file never outlive
// it. (SIGKILL cannot wait; the intent is for it.)
constexpr int kWaitingSignals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT,
                                   SIGALRM, SIGPIPE, SIGXFSZ};

struct SignalsWait {
  sigset_t old{};
  SignalsWait() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kWaitingSignals) sigaddset(&set, sig);
    ::sigprocmask(SIG_BLOCK, &set, &old);
  }
  ~SignalsWait() { ::sigprocmask(SIG_SETMASK, &old, nullptr); }
  SignalsWait(const SignalsWait&) = delete;
  SignalsWait& operator=(const SignalsWait&) = delete;
};

// Whether a signal waits that will end the program once it is let in.
bool ASignalWaits() {
  sigset_t pending;
  if (::sigpending(&pending) != 0) return false;
  for (int sig : kWaitingSignals) {
    struct sigaction action {};
    if (sigismember(&pending, sig) == 1 &&
        ::sigaction(sig, nullptr, &action) == 0 &&
        action.sa_handler != SIG_IGN) {
      return true;
    }
  }
  return false;
}

// The copy looks for a waiting signal once per window of the log: one that
// came stops it as Esc does, so the purge is undone before it is taken.
bool StoppedByASignal(Purge& p) {
  if (!ASignalWaits()) return false;
  p.result.outcome = PurgeOutcome::Stopped;
  return true;
}

// ---- the steps of a purge -------------------------------------------------

bool OpenAndLock(Purge& p) {
  const std::string& log = p.request.logName;
  if (log.empty()) return Fail(p, "NO LOG FILE IS NAMED IN THE SETTINGS.");
  auto until = std::chrono::steady_clock::now() +
               std::chrono::milliseconds(p.ops.lockWaitMillis);
  for (;;) {
    // O_NONBLOCK: a FIFO under the log's name must not hang the open.
    p.logFd = ::open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (p.logFd < 0) {
      return Fail(p,
                  "LOG FILE " + log + " CANNOT BE OPENED: " + ErrorText(errno));
    }
    if (::fstat(p.logFd, &p.logStat) != 0 || !S_ISREG(p.logStat.st_mode)) {
      if (S_ISDIR(p.logStat.st_mode)) {
        return Fail(
            p, "LOG FILE " + log + " CANNOT BE OPENED: " + ErrorText(EISDIR));
      }
      return Fail(p, "LOG FILE " + log + " IS NOT A REGULAR FILE.");
    }
    while (::flock(p.logFd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) break;  // no locks here
      if (std::chrono::steady_clock::now() >= until) {
        return Fail(p, "LOG FILE " + log + " IS IN USE BY ANOTHER PROGRAM.");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Only now is the log's size its size: a logger appends under the lock,
    // and another purge may have replaced the file while this one waited.
    if (::fstat(p.logFd, &p.logStat) == 0 && SameFile(p.logFd, log)) break;
    ::close(p.logFd);
    p.logFd = -1;
    if (std::chrono::steady_clock::now() >= until) {
      return Fail(p, "LOG FILE " + log + " IS IN USE BY ANOTHER PROGRAM.");
    }
  }
  p.logPath = RealPath(log);
  p.intentName = PurgeIntentName(log);
  return true;
}

// The log reader stops at a Ctrl-Z, so lines after one in the middle of the
// log would be lost; and a log that cannot be read to its end must not be
// replaced by what could be read. On the way, the checksum of the log as it
// was, by which an intent tells it from the log after the purge.
bool ReadableToItsEnd(Purge& p) {
  std::vector<char> chunk(kBufferBytes);
  Checksum logSum;
  off_t at = 0;
  while (at < p.logStat.st_size) {
    ssize_t n = ::pread(p.logFd, chunk.data(), chunk.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      return Fail(p, "LOG FILE " + p.request.logName +
                         " CANNOT BE READ: " + ErrorText(n < 0 ? errno : EIO));
    }
    logSum.Add(std::string_view(chunk.data(), static_cast<size_t>(n)));
    const void* mark =
        std::memchr(chunk.data(), kCtrlZ, static_cast<size_t>(n));
    if (mark != nullptr &&
        at + (static_cast<const char*>(mark) - chunk.data()) + 1 <
            p.logStat.st_size) {
      return Fail(p,
                  "LOG FILE " + p.request.logName + " GOES ON AFTER A CTRL-Z.");
    }
    at += n;
  }
  p.intent.logSum = logSum.Value();
  return true;
}

bool Refused(Purge& p) {
  const std::string& name = p.request.purgeName;
  if (NamesSameFile(name, p.request.logName)) {
    Fail(p, "FILE " + name + " IS THE LOG FILE ITSELF.");
    return true;
  }
  if (NamesSameFile(name, kPurgeWorkFile)) {
    Fail(p, "FILE " + name + " IS THE WORK FILE " + kPurgeWorkFile + ".");
    return true;
  }
  const std::string& config = p.request.configFile;
  if (!config.empty() && (NamesSameFile(name, config) ||
                          NamesSameFile(p.request.logName, config))) {
    Fail(p, "FILE " + config + " IS THE CONFIGURATION FILE.");
    return true;
  }
  if (NamesSameFile(p.request.logName, kPurgeWorkFile)) {
    Fail(p,
         std::string("THE LOG FILE IS THE WORK FILE ") + kPurgeWorkFile + ".");
    return true;
  }
  if (name.find('\n') != std::string::npos ||
      p.logPath.find('\n') != std::string::npos) {
    Fail(p, "FILE NAMES WITH LINE ENDS CANNOT BE PURGED.");
    return true;
  }
  return false;
}

// A TEMP.DAT already there is not this purge's: an interrupted purge's one
// was removed with its intent. It is left alone, whatever it is.
bool WorkFileFree(Purge& p) {
  struct stat st {};
  if (::lstat(kPurgeWorkFile, &st) != 0) return true;
  const std::string what = std::string("WORK FILE ") + kPurgeWorkFile;
  if (S_ISLNK(st.st_mode)) return Fail(p, what + " IS A LINK: LEFT ALONE.");
  return Fail(p, what + " IS NOT LEFT BY A PURGE OF THIS LOG: LEFT ALONE.");
}

// An interrupted purge of another log into the same purge file is finished
// first (under that log's lock), so this purge never appends where its cut
// back would go.
bool FinishOtherPurgeOfThisFile(Purge& p) {
  const std::string purgeFile = Absolute(p.request.purgeName);
  std::string why;
  const std::string intent = PendingIntentOf(purgeFile, &why);
  if (!why.empty()) return Fail(p, why);
  PurgeIntent other;
  if (intent.empty()) return true;
  if (intent == p.intentName || !ReadPurgeIntent(intent, other, &why)) {
    if (!why.empty()) return Fail(p, why);
    // Left by a purge that finished all but this note.
    RemoveNote(PurgePendingName(purgeFile), p.ops.files);
    return true;
  }
  const std::string& log = other.log.path;
  if (PurgeIntentName(log) != intent) {
    return Fail(p,
                "FILE " + intent + " NAMES FILES NOT OF THIS LOG: LEFT ALONE.");
  }
  int fd = ::open(log.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  PurgeLeftoverResult done;
  if (locked) done = FinishPurgeIntent(log, p.ops.files);
  if (fd >= 0) ::close(fd);
  if (!locked) {
    return Fail(p,
                "FILE " + p.request.purgeName + " IS IN USE BY ANOTHER PURGE.");
  }
  if (done.what == PurgeLeftover::LeftAlone) return Fail(p, done.line);
  if (!done.line.empty()) p.result.messages.push_back(done.line);
  return true;
}

// The folder the purge file is in, or is to be made in: one that is not
// there (or not a folder) is the typed file's failure, said before the notes
// the purge keeps beside that file are looked for.
bool PurgeFolderThere(Purge& p) {
  const std::string& name = p.request.purgeName;
  struct stat folder {};
  int error = 0;
  if (::stat(DirectoryOf(name).c_str(), &folder) != 0) {
    error = errno;
  } else if (!S_ISDIR(folder.st_mode)) {
    error = ENOTDIR;
  }
  if (error == 0) return true;
  return Fail(p, "FILE " + name + " CANNOT BE OPENED: " + ErrorText(error));
}

// The purge file must be a regular file of this user that others may not
// write: the user's old records go there, and a cut back after a kill must
// only ever take what this purge wrote.
bool PurgeFileUsable(Purge& p, struct stat& st) {
  const std::string& name = p.request.purgeName;
  if (::lstat(name.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    return Fail(p, "FILE " + name + " CANNOT BE OPENED: " + ErrorText(errno));
  }
  if (S_ISLNK(st.st_mode)) return Fail(p, "FILE " + name + " IS A LINK.");
  if (!S_ISREG(st.st_mode)) {
    return Fail(p, "FILE " + name + " IS NOT A REGULAR FILE.");
  }
  if (st.st_uid != ::geteuid())
    return Fail(p, "FILE " + name + " IS NOT YOURS.");
  if (!OwnFile(st)) {
    return Fail(p, "FILE " + name + " MAY BE WRITTEN BY OTHERS.");
  }
  return true;
}

bool WriteIntent(Purge& p) {
  int error = 0;
  if (!WritePurgeIntent(p.intentName, p.intent, p.ops.files, &error)) {
    // Named as the user named the log: the real path may be long.
    return Fail(p, "FILE " + p.request.logName +
                       ".purge-intent CANNOT BE WRITTEN: " + ErrorText(error));
  }
  p.intentWritten = true;
  return true;
}

// The intent first, before anything is made: the log as it is, and the
// purge file as it is or is to be made.
bool BeginIntent(Purge& p) {
  PurgeIntent& i = p.intent;
  i.log = MarkOf(p.logFd, p.logPath);
  i.log.size = p.logStat.st_size;  // what the checksum was taken of
  struct stat st {};
  if (!PurgeFileUsable(p, st)) return false;
  i.purge.path = Absolute(p.request.purgeName);
  i.purgeMade = ::lstat(p.request.purgeName.c_str(), &st) != 0;
  if (!i.purgeMade) i.purge = MarkFile(p.request.purgeName);
  i.work.path = Absolute(kPurgeWorkFile);
  return WriteIntent(p);
}

// Then, with both files open, the intent again with their marks, and the
// note beside the purge file: an intent without it has appended nothing.
bool MarkOutputs(Purge& p) {
  PurgeIntent& i = p.intent;
  if (i.purgeMade) i.purge = MarkOf(p.purged.fd, i.purge.path);
  i.work = MarkOf(p.kept.fd, i.work.path);
  if (!WriteIntent(p)) return false;
  int error = 0;
  if (!WritePurgePending(p.intentName, i, p.ops.files, &error)) {
    return Fail(p, "FILE " + p.request.purgeName +
                       ".purge-pending CANNOT BE WRITTEN: " + ErrorText(error));
  }
  p.appending = true;
  return true;
}

bool OpenPurgeFile(Purge& p) {
  OutFile& purged = p.purged;
  purged.name = p.request.purgeName;
  // Read too: its last byte tells whether its last line is ended. Never
  // through a link planted meanwhile.
  const int flags = O_RDWR | O_APPEND | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
  // The purged lines are as private as the log they come from.
  const mode_t mode = p.logStat.st_mode & 0666;
  if (!p.intent.purgeMade) {
    purged.fd = ::open(purged.name.c_str(), flags);
  } else {
    purged.fd = ::open(purged.name.c_str(), flags | O_CREAT | O_EXCL, mode);
    p.purgedCreated = purged.fd >= 0;
  }
  if (purged.fd < 0) {
    return Fail(
        p, "FILE " + purged.name + " CANNOT BE OPENED: " + ErrorText(errno));
  }
  // Held while this purge runs, so no other one takes it for its leftover
  // or cuts it back under this one's appends.
  if (::flock(purged.fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    return Fail(p, "FILE " + purged.name + " IS IN USE BY ANOTHER PURGE.");
  }
  struct stat ps {};
  const FileMark& was = p.intent.purge;
  if (::fstat(purged.fd, &ps) != 0 || !OwnFile(ps) ||
      (!p.intent.purgeMade && (ps.st_dev != was.dev || ps.st_ino != was.ino ||
                               ps.st_size != was.size))) {
    return Fail(p, "FILE " + purged.name + " CHANGED DURING THE PURGE.");
  }
  // A last line without its end would be glued to the first purged one.
  char last = '\n';
  if (ps.st_size > 0 && ::pread(purged.fd, &last, 1, ps.st_size - 1) != 1)
    last = '\n';
  p.purgedUnended = last != '\n' && last != '\r';
  return true;
}

bool CreateOutputs(Purge& p) {
  if (!OpenPurgeFile(p)) return false;
  OutFile& kept = p.kept;
  kept.name = kPurgeWorkFile;
  // Never through a link, never a file that is already there.
  kept.fd = ::open(kept.name.c_str(),
                   O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (kept.fd < 0) {
    if (errno == EEXIST) return WorkFileFree(p);
    return Fail(p, std::string("WORK FILE ") + kPurgeWorkFile +
                       " CANNOT BE CREATED: " + ErrorText(errno));
  }
  p.workMade = true;
  ::flock(kept.fd, LOCK_EX | LOCK_NB);
  struct stat ks {};
  struct stat ps {};
  if (::fstat(kept.fd, &ks) != 0 || ::fstat(p.purged.fd, &ps) != 0 ||
      SameInode(ks, p.logStat) || SameInode(ks, ps) ||
      SameInode(p.logStat, ps)) {
    return Fail(p,
                "FILE " + p.purged.name + " IS THE LOG FILE OR THE WORK FILE.");
  }
  return MarkOutputs(p);
}

// A six-digit date before the cut-off; a line without one is never purged.
bool DatedBefore(std::string_view date, std::int32_t cutoff) {
  for (char c : date) {
    if (c < '0' || c > '9') return false;
  }
  return YmdToDateNumber(date) < cutoff;
}

constexpr std::size_t kProgressChars = 64;

// Into `text`, so a line of the copy costs no allocation.
std::string_view FormatProgress(char* text, std::int64_t count,
                                std::int64_t length) {
  char* end = std::to_chars(text, text + 20, count).ptr;
  *end++ = '/';
  end = std::to_chars(end, end + 20, length).ptr;
  // The percentage stands at column 59 unless the byte counts reach it.
  char* percent = std::max(end + 1, text + (59 - 42));
  while (end < percent) *end++ = ' ';
  end = std::to_chars(end, end + 20, length > 0 ? count * 100 / length : 0).ptr;
  *end++ = '%';
  *end++ = ' ';  // clears what a shorter figure left behind
  return std::string_view(text, static_cast<size_t>(end - text));
}

void ShowProgress(Screen& s, std::int64_t count, std::int64_t length) {
  char text[kProgressChars];
  ScreenWriter(s, FormatProgress(text, count, length), 2, 42, ColourBright);
}

// The log read through one window of bytes, forward or backward, so a line
// of any length is looked at and copied a window at a time.
struct Window {
  int fd = -1;
  off_t end = 0;  // the data ends here (before a final Ctrl-Z)
  std::vector<char> bytes;
  off_t start = 0;  // file offset of bytes[0]
  std::size_t size = 0;
  int error = 0;

  // Loads the window so that it holds offset `at`, starting at `from`.
  bool Load(off_t from) {
    std::size_t want = static_cast<std::size_t>(
        std::min<off_t>(static_cast<off_t>(bytes.size()), end - from));
    std::size_t got = 0;
    while (got < want) {
      ssize_t n = ::pread(fd, bytes.data() + got, want - got,
                          from + static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = n < 0 ? errno : EIO;
        size = 0;
        return false;
      }
      got += static_cast<std::size_t>(n);
    }
    start = from;
    size = got;
    return true;
  }
  bool Holds(off_t at) const {
    return at >= start && at < start + static_cast<off_t>(size);
  }
  // The bytes from `at` to the window's end.
  const char* Forward(off_t at, std::size_t& n) {
    if (!Holds(at) && !Load(at)) return nullptr;
    n = size - static_cast<std::size_t>(at - start);
    return bytes.data() + (at - start);
  }
  char ByteBefore(off_t at) {  // the byte at at - 1
    if (!Holds(at - 1) &&
        !Load(std::max<off_t>(0, at - static_cast<off_t>(bytes.size())))) {
      return 0;
    }
    return bytes[static_cast<std::size_t>(at - 1 - start)];
  }
};

struct Line {
  off_t start = 0;
  off_t textEnd = 0;  // after the last character that is not a blank or NUL
  off_t next = 0;     // after the line end
};

// The next physical line from `at`: it ends at CR LF, a lone CR or a lone LF.
bool NextLine(Window& w, off_t at, Line& line) {
  line.start = at;
  off_t p = at;
  off_t stop = w.end;
  while (p < w.end) {
    std::size_t n = 0;
    const char* b = w.Forward(p, n);
    if (b == nullptr) return false;
    const void* lf = std::memchr(b, '\n', n);
    std::size_t upto =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - b) : n;
    const void* cr = std::memchr(b, '\r', upto);
    if (cr != nullptr)
      upto = static_cast<std::size_t>(static_cast<const char*>(cr) - b);
    if (upto < n) {
      stop = p + static_cast<off_t>(upto);
      break;
    }
    p += static_cast<off_t>(n);
  }
  line.next = stop;
  if (stop < w.end) {
    std::size_t n = 0;
    const char* b = w.Forward(stop, n);
    if (b == nullptr) return false;
    line.next = stop + 1;
    if (b[0] == '\r' && stop + 1 < w.end) {
      const char* c = w.Forward(stop + 1, n);
      if (c == nullptr) return false;
      if (c[0] == '\n') line.next = stop + 2;
    }
  }
  // Trailing blanks and NUL bytes are not part of the line.
  off_t e = stop;
  while (e > line.start) {
    char c = w.ByteBefore(e);
    if (w.error != 0) return false;
    if (!IsBlankOrNul(c)) break;
    --e;
  }
  line.textEnd = e;
  return true;
}

// Appends the line's characters, upper-cased, to the file's buffer, handing
// the buffer to the file whenever it is full.
void PutLine(Window& w, const Line& line, OutFile& f, const FileOps& ops) {
  for (off_t p = line.start;
       p < line.textEnd && w.error == 0 && f.error == 0;) {
    std::size_t n = 0;
    const char* b = w.Forward(p, n);
    if (b == nullptr) return;
    n = std::min<std::size_t>(n, static_cast<std::size_t>(line.textEnd - p));
    const std::size_t at = f.buffer.size();
    f.buffer.append(b, n);
    for (std::size_t k = at; k < f.buffer.size(); ++k) {
      char& c = f.buffer[k];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    p += static_cast<off_t>(n);
    if (f.buffer.size() >= kBufferBytes) Flush(f, ops);
  }
  f.buffer.append("\r\n");
  if (f.buffer.size() >= kBufferBytes) Flush(f, ops);
}

// The log as the copy reads it: its lines end before a final Ctrl-Z.
Window LogWindow(const Purge& p) {
  const std::int64_t length = p.logStat.st_size;
  Window w;
  w.fd = p.logFd;
  w.end = length;
  w.bytes.resize(kBufferBytes);
  if (length > 0) {
    char last = 0;
    if (::pread(p.logFd, &last, 1, length - 1) == 1 && last == kCtrlZ)
      w.end = length - 1;
  }
  return w;
}

// The first six characters of a line (its date), gathered where the window
// holds fewer at once; false when the log cannot be read.
bool LineDate(Window& w, const Line& line, char (&date)[6]) {
  std::size_t n = 0;
  const char* b = w.Forward(line.start, n);
  if (b == nullptr) return false;
  if (n >= 6) {
    std::memcpy(date, b, 6);
    return true;
  }
  for (int k = 0; k < 6; ++k) {
    const char* c = w.Forward(line.start + k, n);
    date[k] = c ? c[0] : ' ';
  }
  return true;
}

// After the last line: what is still buffered goes out, and a failure to
// read the log or to write either file is said.
bool EndCopy(Purge& p, const Window& w) {
  if (w.error != 0) {
    return Fail(p, "LOG FILE " + p.request.logName +
                       " CANNOT BE READ: " + ErrorText(w.error));
  }
  Flush(p.purged, p.ops.files);
  Flush(p.kept, p.ops.files);
  for (const OutFile* f : {&p.purged, &p.kept}) {
    if (f->error != 0) {
      return Fail(
          p, "FILE " + f->name + " CANNOT BE WRITTEN: " + ErrorText(f->error));
    }
  }
  return true;
}

bool Copy(Screen& s, Purge& p) {
  const std::int64_t length = p.logStat.st_size;
  Window w = LogWindow(p);
  // Only a date with its year cuts; lines before the first dated line stay.
  const bool cuts = p.request.cutoff >= kFirstDateWithYear;
  bool purging = false;
  std::int64_t count = 0;
  off_t lookAt = 0;  // where the copy looks for a waiting signal next
  for (off_t at = 0; at < w.end;) {
    if (at >= lookAt) {
      if (StoppedByASignal(p)) return false;
      lookAt = at + static_cast<off_t>(kBufferBytes);
    }
    Line line;
    if (!NextLine(w, at, line)) break;
    if (PollKey(s) == KeyEsc) {
      p.result.outcome = PurgeOutcome::Stopped;
      return false;
    }
    const off_t chars = line.textEnd - line.start;
    if (chars > 5) {
      char date[6];
      if (!LineDate(w, line, date)) break;
      purging =
          cuts && DatedBefore(std::string_view(date, 6), p.request.cutoff);
    }
    if (purging && p.purgedUnended) {
      p.purged.buffer += "\r\n";
      p.purgedUnended = false;
    }
    PutLine(w, line, purging ? p.purged : p.kept, p.ops.files);
    if (w.error != 0 || p.purged.error != 0 || p.kept.error != 0) break;
    count += static_cast<std::int64_t>(chars) + 2;
    ShowProgress(s, count, length);
    at = line.next;
  }
  // Up to here a signal undoes the purge; from here on it waits for its end.
  return EndCopy(p, w) && !StoppedByASignal(p);
}

// Both files on disk, the work file with the log's owner and mode, and the
// log still the file that was read.
bool MakeDurable(Purge& p) {
  int error = 0;
  if (!SyncFile(p.purged.fd, p.ops.files, &error)) {
    return Fail(
        p, "FILE " + p.purged.name + " CANNOT BE WRITTEN: " + ErrorText(error));
  }
  if (::fchown(p.kept.fd, p.logStat.st_uid, p.logStat.st_gid) != 0) {
    // Only root may give a file away; the new log is then the user's own.
  }
  if (::fchmod(p.kept.fd, p.logStat.st_mode & 07777) != 0) error = errno;
  if (error != 0 || !SyncFile(p.kept.fd, p.ops.files, &error)) {
    return Fail(p, std::string("WORK FILE ") + kPurgeWorkFile +
                       " CANNOT BE WRITTEN: " + ErrorText(error));
  }
  struct stat now {};
  if (::stat(p.request.logName.c_str(), &now) != 0 ||
      !SameInode(now, p.logStat) || now.st_size != p.logStat.st_size) {
    return Fail(p,
                "LOG FILE " + p.request.logName + " CHANGED DURING THE PURGE.");
  }
  return true;
}

// TEMP.DAT copied beside the log, for a log on another file system; read
// through the purge's own descriptor, never again by its name.
bool CopyBesideLog(Purge& p, PendingFile& beside) {
  if (!BeginPendingFile(beside, p.logPath, 0600, p.ops.files)) return false;
  std::vector<char> chunk(kBufferBytes);
  off_t at = 0;
  for (ssize_t n; beside.error == 0 && (n = ::pread(p.kept.fd, chunk.data(),
                                                    chunk.size(), at)) != 0;) {
    if (n < 0) {
      if (errno != EINTR) beside.error = errno;
      continue;
    }
    WritePendingFile(beside,
                     std::string_view(chunk.data(), static_cast<size_t>(n)));
    at += n;
  }
  if (::fchown(beside.fd, p.logStat.st_uid, p.logStat.st_gid) != 0) {
    // As for TEMP.DAT: kept only where the system allows it.
  }
  if (beside.error == 0 &&
      ::fchmod(beside.fd, p.logStat.st_mode & 07777) != 0) {
    beside.error = errno;
  }
  if (beside.error != 0) {
    AbandonPendingFile(beside);
    return false;
  }
  return true;
}

// Only the file this purge wrote goes over the log: TEMP.DAT must still be
// that file, not a link or another file put under its name meanwhile.
bool StillOurWorkFile(Purge& p) {
  struct stat named {};
  struct stat ours {};
  return ::lstat(kPurgeWorkFile, &named) == 0 && S_ISREG(named.st_mode) &&
         ::fstat(p.kept.fd, &ours) == 0 && SameInode(named, ours);
}

// Before the log is replaced, the intent says what the two files hold now:
// what goes under the log's name, and what was appended to the purge file.
bool RecordCopy(Purge& p, int newLogFd) {
  PurgeIntent& i = p.intent;
  i.copied = true;
  i.newLog = MarkOf(newLogFd, p.logPath);
  i.newLog.size = static_cast<off_t>(p.kept.sum.length);
  i.newLogSum = p.kept.sum.Value();
  i.purgedBytes = static_cast<off_t>(p.purged.sum.length);
  i.purgedSum = p.purged.sum.Value();
  return WriteIntent(p);
}

bool Replace(Purge& p) {
  const FileOps& ops = p.ops.files;
  if (!StillOurWorkFile(p)) {
    p.workMade = false;  // whatever is there now is not ours to remove
    return Fail(p, std::string("WORK FILE ") + kPurgeWorkFile +
                       " WAS REPLACED DURING THE PURGE.");
  }
  if (!RecordCopy(p, p.kept.fd)) return false;
  if (ops.rename(kPurgeWorkFile, p.logPath.c_str()) == 0) {
    p.workMade = false;
    SyncDirectory(DirectoryOf(p.logPath));
    SyncDirectory(".");
    return true;
  }
  if (errno != EXDEV) {
    return Fail(p, "LOG FILE " + p.request.logName +
                       " CANNOT BE REPLACED: " + ErrorText(errno));
  }
  PendingFile beside;
  if (!CopyBesideLog(p, beside)) {
    return Fail(p, "NO ROOM FOR THE NEW LOG BESIDE " + p.request.logName + ".");
  }
  if (!StillOurWorkFile(p)) {
    AbandonPendingFile(beside);
    p.workMade = false;
    return Fail(p, std::string("WORK FILE ") + kPurgeWorkFile +
                       " WAS REPLACED DURING THE PURGE.");
  }
  if (!RecordCopy(p, beside.fd)) {
    AbandonPendingFile(beside);
    return false;
  }
  // The copy keeps the log's mode, which the pending file takes from it.
  if (!CommitPendingFile(beside)) {
    return Fail(p, "LOG FILE " + p.request.logName +
                       " CANNOT BE REPLACED: " + ErrorText(beside.error));
  }
  // Only now that the log holds its content may the work file go.
  p.workMade = false;
  ops.unlink(kPurgeWorkFile);
  SyncDirectory(".");
  return true;
}

// The purge file and the work file as before, then the intent removed.
void RollBack(Purge& p) {
  if (!p.intentWritten) return;
  if (p.purged.fd >= 0) {
    ::close(p.purged.fd);
    p.purged.fd = -1;
  }
  if (p.kept.fd >= 0) {
    ::close(p.kept.fd);
    p.kept.fd = -1;
  }
  // Only what this purge made is removed.
  PurgeIntent undo = p.intent;
  if (!p.purgedCreated) undo.purgeMade = false;
  if (!p.workMade) undo.work = FileMark{};
  if (!UndoPurgeFiles(undo, p.appending, p.ops.files)) {
    // Cannot happen to a purge that holds the purge file; the intent stays
    // for the next start to try again.
    return;
  }
  RemovePurgeIntent(p.intentName, p.intent.purge.path, p.ops.files);
}

}  // namespace

std::string FinishLeftoverPurge(const std::string& logName,
                                const FileOps& ops) {
  if (logName.empty()) return "";
  struct stat st {};
  if (::lstat(PurgeIntentName(logName).c_str(), &st) != 0) return "";
  int fd = ::open(logName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "";
  std::string done;
  // A purge that is still running holds the lock; its intent is its own.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    done = FinishPurgeIntent(logName, ops).line;
  }
  ::close(fd);
  return done;
}

std::string PurgeProgressText(std::int64_t count, std::int64_t length) {
  char text[kProgressChars];
  return std::string(FormatProgress(text, count, length));
}

PurgeResult RunPurge(Screen& s, const PurgeRequest& request,
                     const PurgeFileOps& ops) {
  Purge p;
  p.request = request;
  p.ops = ops;
  bool done = OpenAndLock(p);
  std::string finished;
  if (done) {
    const PurgeLeftoverResult left =
        FinishPurgeIntent(request.logName, ops.files);
    // What an interrupted purge was writing when it stopped.
    RemoveLeftovers(p.intentName);
    RemoveLeftovers(p.logPath);
    // An intent that is not one, or does not fit: nothing is touched.
    if (left.what == PurgeLeftover::LeftAlone) done = Fail(p, left.line);
    finished = left.what == PurgeLeftover::LeftAlone ? "" : left.line;
  }
  done = done && ReadableToItsEnd(p) && !Refused(p) && PurgeFolderThere(p) &&
         FinishOtherPurgeOfThisFile(p) && WorkFileFree(p);
  if (done) {
    SignalsWait wait;
    done = BeginIntent(p) && CreateOutputs(p) && Copy(s, p) &&
           MakeDurable(p) && Replace(p);
    if (done) {
      RemovePurgeIntent(p.intentName, p.intent.purge.path, p.ops.files);
    } else {
      RollBack(p);
    }
  }
  if (done) p.result.outcome = PurgeOutcome::Done;
  if (!finished.empty())
    p.result.messages.insert(p.result.messages.begin(), finished);
  for (int fd : {p.purged.fd, p.kept.fd, p.logFd}) {
    if (fd >= 0) ::close(fd);
  }
  return p.result;
}

}  // namespace tmx
