// RunPurge: the copy of the log into the purge file and TEMP.DAT, and the
// replacement of the log, done so that no failure or kill can lose a line.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "logdata/date_time.h"
#include "logdata/log_reader.h"
#include "purge/purge_log.h"

namespace tmx {

namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

struct OutFile {
  std::string name;
  int fd = -1;
  std::string buffer;
  int error = 0;  // errno of the first failure
};

// Everything one purge holds between its steps.
struct Purge {
  PurgeRequest request;
  PurgeFileOps ops;
  int logFd = -1;  // holds the lock
  struct stat logStat {};
  std::string logPath;  // symlinks resolved: the file that is replaced
  OutFile purged;
  OutFile kept;
  bool purgedCreated = false;
  off_t purgedSize = 0;  // before this purge appended to it
  bool workMade = false;  // TEMP.DAT is this purge's own
  PurgeResult result;
};

std::string Reason(int err) {
  std::string text = std::strerror(err);
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return text;
}

bool Fail(Purge& p, const std::string& line) {
  p.result.outcome = PurgeOutcome::Failed;
  p.result.messages = {line, "NOTHING PURGED: THE LOG FILE IS UNCHANGED."};
  return false;
}

bool Flush(OutFile& f, const PurgeFileOps& ops) {
  const char* data = f.buffer.data();
  std::size_t n = f.buffer.size();
  while (n > 0 && f.error == 0) {
    ssize_t w = ops.write(f.fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      f.error = w < 0 ? errno : ENOSPC;
      break;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  f.buffer.clear();
  return f.error == 0;
}

void Put(OutFile& f, std::string_view line, const PurgeFileOps& ops) {
  f.buffer.append(line);
  f.buffer.append("\r\n");
  if (f.buffer.size() >= kBufferBytes) Flush(f, ops);
}

// A file that cannot be synced (a device, a pipe) has nothing to make durable.
bool Sync(int fd, const PurgeFileOps& ops, int& error) {
  if (ops.fsync(fd) == 0 || errno == EINVAL) return true;
  error = errno;
  return false;
}

void SyncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string DirectoryOf(const std::string& path) {
  std::string dir = std::filesystem::path(path).parent_path().string();
  return dir.empty() ? "." : dir;
}

// The same existing file, or, when one does not exist yet, the same name.
bool NamesSameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0) {
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }
  std::error_code ec;
  namespace fs = std::filesystem;
  return fs::weakly_canonical(fs::absolute(a, ec), ec) ==
         fs::weakly_canonical(fs::absolute(b, ec), ec);
}

bool SameInode(const struct stat& a, int fd) {
  struct stat b {};
  return ::fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool OpenAndLock(Purge& p) {
  const std::string& log = p.request.logName;
  if (log.empty()) return Fail(p, "NO LOG FILE IS NAMED IN THE SETTINGS.");
  p.logFd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
  if (p.logFd < 0) {
    return Fail(p, "LOG FILE " + log + " CANNOT BE OPENED: " + Reason(errno));
  }
  if (::fstat(p.logFd, &p.logStat) != 0 || !S_ISREG(p.logStat.st_mode)) {
    return Fail(p, "LOG FILE " + log + " IS NOT A FILE.");
  }
  auto until = std::chrono::steady_clock::now() +
               std::chrono::milliseconds(p.ops.lockWaitMillis);
  while (::flock(p.logFd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) break;  // no locks here
    if (std::chrono::steady_clock::now() >= until) {
      return Fail(p, "LOG FILE " + log + " IS IN USE BY ANOTHER PROGRAM.");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  char* real = ::realpath(log.c_str(), nullptr);
  p.logPath = real ? real : log;
  std::free(real);
  return true;
}

// The log reader stops at a Ctrl-Z, so lines after one in the middle of the
// log would be lost; and a log that cannot be read to its end must not be
// replaced by what could be read.
bool ReadableToItsEnd(Purge& p) {
  char chunk[65536];
  off_t at = 0;
  while (at < p.logStat.st_size) {
    ssize_t n = ::pread(p.logFd, chunk, sizeof chunk, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      return Fail(p, "LOG FILE " + p.request.logName + " CANNOT BE READ: " +
                         Reason(n < 0 ? errno : EIO));
    }
    const void* mark = std::memchr(chunk, 26, static_cast<size_t>(n));
    if (mark != nullptr &&
        at + (static_cast<const char*>(mark) - chunk) + 1 < p.logStat.st_size) {
      return Fail(p, "LOG FILE " + p.request.logName + " GOES ON AFTER A CTRL-Z.");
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
  if (!config.empty() && (NamesSameFile(name, config) || NamesSameFile(p.request.logName, config))) {
    Fail(p, "FILE " + config + " IS THE CONFIGURATION FILE.");
    return true;
  }
  if (NamesSameFile(p.request.logName, kPurgeWorkFile)) {
    Fail(p, std::string("THE LOG FILE IS THE WORK FILE ") + kPurgeWorkFile + ".");
    return true;
  }
  return false;
}

// The purge file as it was before: cut back, or gone if this purge made it.
void RestorePurgeFile(Purge& p) {
  if (p.purged.fd < 0) return;
  if (p.purgedCreated) {
    ::unlink(p.purged.name.c_str());
  } else if (::ftruncate(p.purged.fd, p.purgedSize) != 0) {
    // A device or a pipe: what went out cannot be taken back.
  }
}

bool CreateOutputs(Purge& p) {
  OutFile& purged = p.purged;
  purged.name = p.request.purgeName;
  // O_NONBLOCK only for the open: a FIFO without a reader must not hang it.
  const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK;
  // The purged lines are as private as the log they come from.
  const mode_t mode = p.logStat.st_mode & 0666;
  purged.fd = ::open(purged.name.c_str(), flags | O_CREAT | O_EXCL, mode);
  p.purgedCreated = purged.fd >= 0;
  if (purged.fd < 0 && errno == EEXIST) purged.fd = ::open(purged.name.c_str(), flags);
  if (purged.fd < 0) {
    return Fail(p, "FILE " + purged.name + " CANNOT BE OPENED: " + Reason(errno));
  }
  ::fcntl(purged.fd, F_SETFL, O_APPEND);
  struct stat st {};
  if (::fstat(purged.fd, &st) == 0) p.purgedSize = st.st_size;

  OutFile& kept = p.kept;
  kept.name = kPurgeWorkFile;
  // Emptied only once it is known not to be the log or the purge file.
  kept.fd = ::open(kept.name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (kept.fd < 0) {
    return Fail(p, std::string("WORK FILE ") + kPurgeWorkFile +
                       " CANNOT BE CREATED: " + Reason(errno));
  }
  // Names can still meet through symlinks made after the checks above.
  struct stat ks {};
  if (::fstat(kept.fd, &ks) != 0 || SameInode(ks, p.logFd) ||
      SameInode(ks, purged.fd) || SameInode(p.logStat, purged.fd)) {
    ::close(kept.fd);
    kept.fd = -1;
    return Fail(p, "FILE " + purged.name + " IS THE LOG FILE OR THE WORK FILE.");
  }
  p.workMade = true;
  if (S_ISREG(ks.st_mode) && ::ftruncate(kept.fd, 0) != 0) {
    return Fail(p, std::string("WORK FILE ") + kPurgeWorkFile +
                       " CANNOT BE CREATED: " + Reason(errno));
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
std::string_view FormatProgress(char* text, std::int64_t count, std::int64_t length) {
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

bool Copy(Screen& s, Purge& p) {
  LogReaderOptions options;
  LogReader reader;
  reader.OpenLog(p.request.logName, options);
  const std::int64_t length = reader.LogLength();
  if (length != p.logStat.st_size) {
    return Fail(p, "LOG FILE " + p.request.logName + " CHANGED DURING THE PURGE.");
  }
  // Only a date with its year cuts; lines before the first dated line stay.
  const bool cuts = p.request.cutoff >= kFirstDateWithYear;
  bool purging = false;
  std::int64_t count = 0;
  while (!reader.LogAtEnd()) {
    const LogRecord line = reader.ReadLogLine();
    if (PollKey(s) == KeyEsc) {
      p.result.outcome = PurgeOutcome::Stopped;
      return false;
    }
    if (line.rawLength > static_cast<std::int64_t>(options.maxRecordBytes)) {
      return Fail(p, "LOG FILE " + p.request.logName + " HAS A LINE TOO LONG TO COPY.");
    }
    if (line.text.size() > 5) {
      purging = cuts && DatedBefore(line.text.substr(0, 6), p.request.cutoff);
    }
    Put(purging ? p.purged : p.kept, line.text, p.ops);
    if (p.purged.error != 0 || p.kept.error != 0) break;
    count += static_cast<std::int64_t>(line.text.size()) + 2;
    ShowProgress(s, count, length);
  }
  Flush(p.purged, p.ops);
  Flush(p.kept, p.ops);
  for (const OutFile* f : {&p.purged, &p.kept}) {
    if (f->error != 0) {
      return Fail(p, "FILE " + f->name + " CANNOT BE WRITTEN: " + Reason(f->error));
    }
  }
  return true;
}

// Both files on disk, the work file with the log's owner and mode, and the
// log still the file that was read.
bool MakeDurable(Purge& p) {
  int error = 0;
  if (!Sync(p.purged.fd, p.ops, error)) {
    return Fail(p, "FILE " + p.purged.name + " CANNOT BE WRITTEN: " + Reason(error));
  }
  if (::fchown(p.kept.fd, p.logStat.st_uid, p.logStat.st_gid) != 0) {
    // Only root may give a file away; the new log is then the user's own.
  }
  if (::fchmod(p.kept.fd, p.logStat.st_mode & 07777) != 0 ||
      !Sync(p.kept.fd, p.ops, error)) {
    return Fail(p, std::string("WORK FILE ") + kPurgeWorkFile +
                       " CANNOT BE WRITTEN: " + Reason(error ? error : errno));
  }
  struct stat now {};
  if (::stat(p.request.logName.c_str(), &now) != 0 || !SameInode(now, p.logFd) ||
      now.st_size != p.logStat.st_size) {
    return Fail(p, "LOG FILE " + p.request.logName + " CHANGED DURING THE PURGE.");
  }
  return true;
}

// TEMP.DAT copied beside the log, for a log on another file system.
bool CopyBesideLog(Purge& p, std::string& beside) {
  beside = p.logPath + ".purge-XXXXXX";
  int out = ::mkstemp(beside.data());
  if (out < 0) return false;
  int in = ::open(kPurgeWorkFile, O_RDONLY | O_CLOEXEC);
  OutFile copy{beside, out, {}, in < 0 ? errno : 0};
  copy.buffer.reserve(kBufferBytes);
  char chunk[65536];
  for (ssize_t n; copy.error == 0 && (n = ::read(in, chunk, sizeof chunk)) != 0;) {
    if (n < 0) {
      if (errno != EINTR) copy.error = errno;
      continue;
    }
    copy.buffer.append(chunk, static_cast<size_t>(n));
    if (copy.buffer.size() >= kBufferBytes) Flush(copy, p.ops);
  }
  if (in >= 0) ::close(in);
  Flush(copy, p.ops);
  if (::fchown(out, p.logStat.st_uid, p.logStat.st_gid) != 0) {
    // As for TEMP.DAT: kept only where the system allows it.
  }
  bool ok = copy.error == 0 && ::fchmod(out, p.logStat.st_mode & 07777) == 0 &&
            Sync(out, p.ops, copy.error);
  ok = ::close(out) == 0 && ok;
  if (!ok) ::unlink(beside.c_str());
  return ok;
}

bool Replace(Purge& p) {
  const std::string logDir = DirectoryOf(p.logPath);
  if (::close(p.kept.fd) != 0) {
    p.kept.fd = -1;
    return Fail(p, std::string("WORK FILE ") + kPurgeWorkFile + " CANNOT BE WRITTEN.");
  }
  p.kept.fd = -1;
  if (p.ops.rename(kPurgeWorkFile, p.logPath.c_str()) == 0) {
    SyncDirectory(logDir);
    SyncDirectory(".");
    return true;
  }
  if (errno != EXDEV) {
    return Fail(p, "LOG FILE " + p.request.logName + " CANNOT BE REPLACED: " +
                       Reason(errno));
  }
  std::string beside;
  if (!CopyBesideLog(p, beside)) {
    return Fail(p, "NO ROOM FOR THE NEW LOG BESIDE " + p.request.logName + ".");
  }
  if (p.ops.rename(beside.c_str(), p.logPath.c_str()) != 0) {
    int error = errno;
    ::unlink(beside.c_str());
    return Fail(p, "LOG FILE " + p.request.logName + " CANNOT BE REPLACED: " +
                       Reason(error));
  }
  SyncDirectory(logDir);
  // Only now that the log holds its content may the work file go.
  ::unlink(kPurgeWorkFile);
  SyncDirectory(".");
  return true;
}

}  // namespace

std::string PurgeProgressText(std::int64_t count, std::int64_t length) {
  char text[kProgressChars];
  return std::string(FormatProgress(text, count, length));
}

PurgeResult RunPurge(Screen& s, const PurgeRequest& request, const PurgeFileOps& ops) {
  Purge p;
  p.request = request;
  p.ops = ops;
  bool done = OpenAndLock(p) && ReadableToItsEnd(p) && !Refused(p) &&
              CreateOutputs(p) && Copy(s, p) &&
              MakeDurable(p) && Replace(p);
  if (done) {
    p.result.outcome = PurgeOutcome::Done;
  } else {
    RestorePurgeFile(p);
    // The log still holds every line, so the work file is of no use.
    if (p.workMade) ::unlink(kPurgeWorkFile);
  }
  for (int fd : {p.purged.fd, p.kept.fd, p.logFd}) {
    if (fd >= 0) ::close(fd);
  }
  return p.result;
}

}  // namespace tmx
