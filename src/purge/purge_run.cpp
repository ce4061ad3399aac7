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
#include "files/safe_file.h"
#include "files/same_file.h"
#include "logdata/date_time.h"

namespace tmx {

namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
constexpr char kCtrlZ = 26;
constexpr const char* kIntentHeading = "TMXREPORT PURGE INTENT 1";

struct OutFile {
  std::string name;
  int fd = -1;
  std::string buffer;
  int error = 0;  // errno of the first failure
};

// What an intent record holds: enough to undo the purge file and the work
// file while the log is still the file it was.
struct Intent {
  std::string log;  // the log's real path
  dev_t logDev = 0;
  ino_t logIno = 0;
  std::string purge;  // absolute
  bool purgeExisted = false;
  dev_t purgeDev = 0;
  ino_t purgeIno = 0;
  off_t purgeLength = 0;
  std::string work;  // absolute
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
  Intent intent;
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
  if (f.error == 0) WriteFully(f.fd, f.buffer, ops, &f.error);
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

std::string RealPath(const std::string& name) {
  char* real = ::realpath(name.c_str(), nullptr);
  std::string path = real ? real : Absolute(name);
  std::free(real);
  return path;
}

// From the end of the copy to the removal of the intent no signal may end
// the program between the two files' changes: they wait, blocked, and are
// taken when the purge is whole. (SIGKILL cannot wait; the intent is for it.)
struct SignalsWait {
  sigset_t old{};
  SignalsWait() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGPIPE, SIGXFSZ}) {
      sigaddset(&set, sig);
    }
    ::sigprocmask(SIG_BLOCK, &set, &old);
  }
  ~SignalsWait() { ::sigprocmask(SIG_SETMASK, &old, nullptr); }
  SignalsWait(const SignalsWait&) = delete;
  SignalsWait& operator=(const SignalsWait&) = delete;
};

// ---- the intent record ----------------------------------------------------

std::string IntentText(const Intent& i) {
  std::ostringstream out;
  out << kIntentHeading << "\n"
      << "log " << i.log << "\n"
      << "log-id " << i.logDev << " " << i.logIno << "\n"
      << "purge " << i.purge << "\n"
      << "purge-existed " << (i.purgeExisted ? 1 : 0) << "\n"
      << "purge-id " << i.purgeDev << " " << i.purgeIno << "\n"
      << "purge-length " << i.purgeLength << "\n"
      << "work " << i.work << "\n";
  return out.str();
}

bool ParseIntent(const std::string& text, Intent& i) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kIntentHeading) return false;
  int fields = 0;
  while (std::getline(in, line)) {
    std::size_t blank = line.find(' ');
    if (blank == std::string::npos) return false;
    const std::string key = line.substr(0, blank);
    const std::string value = line.substr(blank + 1);
    std::istringstream v(value);
    unsigned long long a = 0, b = 0;
    long long n = 0;
    if (key == "log") {
      i.log = value;
    } else if (key == "log-id" && (v >> a >> b)) {
      i.logDev = static_cast<dev_t>(a);
      i.logIno = static_cast<ino_t>(b);
    } else if (key == "purge") {
      i.purge = value;
    } else if (key == "purge-existed" && (v >> n)) {
      i.purgeExisted = n != 0;
    } else if (key == "purge-id" && (v >> a >> b)) {
      i.purgeDev = static_cast<dev_t>(a);
      i.purgeIno = static_cast<ino_t>(b);
    } else if (key == "purge-length" && (v >> n)) {
      i.purgeLength = static_cast<off_t>(n);
    } else if (key == "work") {
      i.work = value;
    } else {
      return false;
    }
    ++fields;
  }
  return fields == 7 && !i.log.empty() && !i.purge.empty() && !i.work.empty();
}

bool ReadSmallFile(const std::string& name, std::string& text) {
  int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < 65536;
  if (ok) {
    text.resize(static_cast<std::size_t>(st.st_size));
    ssize_t n = ::pread(fd, text.data(), text.size(), 0);
    ok = n == static_cast<ssize_t>(text.size());
  }
  ::close(fd);
  return ok;
}

// Removes a file a purge made, unless a running purge holds it locked (the
// work file of a purge of another log, started from the same directory).
void RemoveUnheld(const std::string& name, const FileOps& ops) {
  int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      SameFile(fd, name)) {
    ops.unlink(name.c_str());
  }
  ::close(fd);
}

// The purge file and the work file as they were before the purge; each only
// when the purge made it (an interrupted one always had, by the intent).
void Undo(const Intent& i, const FileOps& ops, bool madePurge = true,
          bool madeWork = true) {
  struct stat st {};
  if (!i.purgeExisted) {
    if (madePurge) RemoveUnheld(i.purge, ops);
  } else if (::stat(i.purge.c_str(), &st) == 0 && st.st_dev == i.purgeDev &&
             st.st_ino == i.purgeIno && st.st_size > i.purgeLength) {
    int fd = ::open(i.purge.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      // Not while a running purge appends to it.
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
          ::ftruncate(fd, i.purgeLength) == 0) {
        SyncFile(fd, ops);
      }
      ::close(fd);
    }
  }
  SyncDirectory(DirectoryOf(i.purge));
  if (madeWork) RemoveUnheld(i.work, ops);
  SyncDirectory(DirectoryOf(i.work));
}

// Beside the purge file while a purge appends to it: the intent that may
// still cut it back, so that a purge of another log into the same file
// finishes that one first instead of appending where a cut back would go.
std::string PendingName(const std::string& purgeFile) {
  return purgeFile + ".purge-pending";
}

// The note beside the purge file if it is this intent's, then the intent (an
// intent without its note is finished all the same; a note without its
// intent could not be found again).
void RemoveIntent(const std::string& intentName, const std::string& purgeFile,
                  const FileOps& ops) {
  const std::string pending = PendingName(purgeFile);
  std::string names;
  if (ReadSmallFile(pending, names) && names == intentName + "\n") {
    // Kept with its intent until it goes: the next start finds it that way.
    if (ops.unlink(pending.c_str()) != 0) return;
    SyncDirectory(DirectoryOf(pending));
  }
  ops.unlink(intentName.c_str());
  SyncDirectory(DirectoryOf(intentName));
}

// Under the log's lock: an intent of an earlier purge is finished. Returns
// "" when there was none, else what was done.
std::string FinishIntent(const std::string& intentName, const FileOps& ops,
                         const std::string& logName) {
  std::string text;
  struct stat st {};
  if (::lstat(intentName.c_str(), &st) != 0) return "";
  Intent i;
  if (!ReadSmallFile(intentName, text) || !ParseIntent(text, i)) {
    return "FILE " + intentName + " IS NOT A PURGE INTENT: LEFT ALONE.";
  }
  // The note beside the purge file may have been half written.
  RemoveLeftovers(PendingName(i.purge));
  struct stat log {};
  const bool replaced = ::stat(i.log.c_str(), &log) != 0 ||
                        log.st_dev != i.logDev || log.st_ino != i.logIno;
  if (replaced) {
    // Done but for the removal of the work file (a log on another file
    // system) and of the intent.
    RemoveUnheld(i.work, ops);
    RemoveIntent(intentName, i.purge, ops);
    return "AN INTERRUPTED PURGE OF " + logName + " WAS FINISHED.";
  }
  Undo(i, ops);
  RemoveIntent(intentName, i.purge, ops);
  return "AN INTERRUPTED PURGE OF " + logName +
         " WAS UNDONE: THE LOG WAS NOT CHANGED.";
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
// replaced by what could be read.
bool ReadableToItsEnd(Purge& p) {
  std::vector<char> chunk(65536);
  off_t at = 0;
  while (at < p.logStat.st_size) {
    ssize_t n = ::pread(p.logFd, chunk.data(), chunk.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      return Fail(p, "LOG FILE " + p.request.logName +
                         " CANNOT BE READ: " + ErrorText(n < 0 ? errno : EIO));
    }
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
  const std::string pending = PendingName(Absolute(p.request.purgeName));
  RemoveLeftovers(pending);
  std::string names;
  struct stat st {};
  if (::lstat(pending.c_str(), &st) != 0) return true;
  if (!ReadSmallFile(pending, names) || names.empty() || names.back() != '\n') {
    return Fail(p, "FILE " + p.request.purgeName +
                       ".purge-pending IS NOT A PURGE NOTE: LEFT ALONE.");
  }
  const std::string intent = names.substr(0, names.size() - 1);
  std::string text;
  Intent other;
  if (intent == p.intentName || ::lstat(intent.c_str(), &st) != 0 ||
      !ReadSmallFile(intent, text) || !ParseIntent(text, other)) {
    // Left by a purge that finished all but this note.
    p.ops.files.unlink(pending.c_str());
    return true;
  }
  int fd = ::open(other.log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  std::string done;
  if (locked) done = FinishIntent(intent, p.ops.files, other.log);
  if (fd >= 0) ::close(fd);
  if (!locked)
    return Fail(p,
                "FILE " + p.request.purgeName + " IS IN USE BY ANOTHER PURGE.");
  p.result.messages.push_back(done);
  return true;
}

// The intent first, synced; then the two files it names.
bool WriteIntent(Purge& p) {
  Intent& i = p.intent;
  i.log = p.logPath;
  i.logDev = p.logStat.st_dev;
  i.logIno = p.logStat.st_ino;
  i.purge = Absolute(p.request.purgeName);
  i.work = Absolute(kPurgeWorkFile);
  struct stat st {};
  if (::stat(p.request.purgeName.c_str(), &st) != 0 &&
      (errno != ENOENT || ::lstat(p.request.purgeName.c_str(), &st) == 0)) {
    // A dangling link is not followed to make its target.
    return Fail(p, "FILE " + p.request.purgeName + " CANNOT BE OPENED: " +
                       ErrorText(errno == 0 ? ENOENT : errno));
  }
  if (::stat(p.request.purgeName.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      return Fail(p, "FILE " + p.request.purgeName + " IS NOT A REGULAR FILE.");
    }
    i.purgeExisted = true;
    i.purgeDev = st.st_dev;
    i.purgeIno = st.st_ino;
    i.purgeLength = st.st_size;
  }
  int error = 0;
  if (!ReplaceFile(p.intentName, IntentText(i), 0600, p.ops.files, &error)) {
    // Named as the user named the log: the real path may be long.
    return Fail(p, "FILE " + p.request.logName +
                       ".purge-intent CANNOT BE WRITTEN: " + ErrorText(error));
  }
  p.intentWritten = true;
  // Then the note beside the purge file: an intent without it has appended
  // nothing yet.
  if (!ReplaceFile(PendingName(i.purge), p.intentName + "\n", 0600, p.ops.files,
                   &error)) {
    return Fail(p, "FILE " + p.request.purgeName +
                       ".purge-pending CANNOT BE WRITTEN: " + ErrorText(error));
  }
  return true;
}

bool CreateOutputs(Purge& p) {
  OutFile& purged = p.purged;
  purged.name = p.request.purgeName;
  // Read too: its last byte tells whether its last line is ended.
  const int flags = O_RDWR | O_APPEND | O_NONBLOCK | O_CLOEXEC;
  // The purged lines are as private as the log they come from.
  const mode_t mode = p.logStat.st_mode & 0666;
  if (p.intent.purgeExisted) {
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
  if (::fstat(purged.fd, &ps) != 0 || !S_ISREG(ps.st_mode) ||
      (p.intent.purgeExisted &&
       (ps.st_dev != p.intent.purgeDev || ps.st_ino != p.intent.purgeIno ||
        ps.st_size != p.intent.purgeLength))) {
    return Fail(p, "FILE " + purged.name + " CHANGED DURING THE PURGE.");
  }
  // A last line without its end would be glued to the first purged one.
  char last = '\n';
  if (ps.st_size > 0 && ::pread(purged.fd, &last, 1, ps.st_size - 1) != 1)
    last = '\n';
  p.purgedUnended = last != '\n' && last != '\r';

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
  if (::fstat(kept.fd, &ks) != 0 || SameInode(ks, p.logStat) ||
      SameInode(ks, ps) || SameInode(p.logStat, ps)) {
    return Fail(p,
                "FILE " + purged.name + " IS THE LOG FILE OR THE WORK FILE.");
  }
  return true;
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

bool IsBlankOrNul(char c) { return c == ' ' || c == '\0'; }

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

bool Copy(Screen& s, Purge& p) {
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
  // Only a date with its year cuts; lines before the first dated line stay.
  const bool cuts = p.request.cutoff >= kFirstDateWithYear;
  bool purging = false;
  std::int64_t count = 0;
  const FileOps& ops = p.ops.files;
  for (off_t at = 0; at < w.end;) {
    Line line;
    if (!NextLine(w, at, line)) break;
    if (PollKey(s) == KeyEsc) {
      p.result.outcome = PurgeOutcome::Stopped;
      return false;
    }
    const off_t chars = line.textEnd - line.start;
    if (chars > 5) {
      char date[6];
      std::size_t n = 0;
      const char* b = w.Forward(line.start, n);
      if (b == nullptr) break;
      if (n >= 6) {
        std::memcpy(date, b, 6);
      } else {
        for (int k = 0; k < 6; ++k) {
          const char* c = w.Forward(line.start + k, n);
          date[k] = c ? c[0] : ' ';
        }
      }
      purging =
          cuts && DatedBefore(std::string_view(date, 6), p.request.cutoff);
    }
    if (purging && p.purgedUnended) {
      p.purged.buffer += "\r\n";
      p.purgedUnended = false;
    }
    PutLine(w, line, purging ? p.purged : p.kept, ops);
    if (w.error != 0 || p.purged.error != 0 || p.kept.error != 0) break;
    count += static_cast<std::int64_t>(chars) + 2;
    ShowProgress(s, count, length);
    at = line.next;
  }
  if (w.error != 0) {
    return Fail(p, "LOG FILE " + p.request.logName +
                       " CANNOT BE READ: " + ErrorText(w.error));
  }
  Flush(p.purged, ops);
  Flush(p.kept, ops);
  for (const OutFile* f : {&p.purged, &p.kept}) {
    if (f->error != 0) {
      return Fail(
          p, "FILE " + f->name + " CANNOT BE WRITTEN: " + ErrorText(f->error));
    }
  }
  return true;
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

bool Replace(Purge& p) {
  const FileOps& ops = p.ops.files;
  if (!StillOurWorkFile(p)) {
    p.workMade = false;  // whatever is there now is not ours to remove
    return Fail(p, std::string("WORK FILE ") + kPurgeWorkFile +
                       " WAS REPLACED DURING THE PURGE.");
  }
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
  Undo(p.intent, p.ops.files, p.purgedCreated, p.workMade);
  RemoveIntent(p.intentName, p.intent.purge, p.ops.files);
}

}  // namespace

std::string PurgeIntentName(const std::string& logName) {
  return RealPath(logName) + ".purge-intent";
}

std::string FinishLeftoverPurge(const std::string& logName,
                                const FileOps& ops) {
  if (logName.empty()) return "";
  const std::string intent = PurgeIntentName(logName);
  struct stat st {};
  if (::lstat(intent.c_str(), &st) != 0) return "";
  int fd = ::open(logName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "";
  std::string done;
  // A purge that is still running holds the lock; its intent is its own.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    done = FinishIntent(intent, ops, logName);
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
    finished = FinishIntent(p.intentName, ops.files, request.logName);
    // What an interrupted purge was writing when it stopped.
    RemoveLeftovers(p.intentName);
    RemoveLeftovers(p.logPath);
    struct stat st {};
    if (!finished.empty() && ::lstat(p.intentName.c_str(), &st) == 0) {
      done =
          Fail(p, finished);  // an intent that is not one: nothing is touched
      finished.clear();
    }
  }
  done = done && ReadableToItsEnd(p) && !Refused(p) &&
         FinishOtherPurgeOfThisFile(p) && WorkFileFree(p) && WriteIntent(p) &&
         CreateOutputs(p) && Copy(s, p);
  if (done) {
    SignalsWait wait;
    done = MakeDurable(p) && Replace(p);
    if (done) {
      RemoveIntent(p.intentName, p.intent.purge, p.ops.files);
    } else {
      RollBack(p);
    }
  } else {
    RollBack(p);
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
