#include "logger/log_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "files/file_ops.h"
#include "files/own_file.h"
#include "files/purge_intent.h"
#include "files/safe_file.h"
#include "files/same_file.h"
#include "files/small_file.h"
#include "logger/log_record.h"

namespace tmx::logger {

namespace {

constexpr std::size_t kBackwardBlock = 64 * 1024;

// Under the log's lock: an interrupted purge is finished before anything is
// written. False when the user's own intent is still pending.
bool FinishPurge(const std::string& path, std::string* error,
                 std::string* notice) {
  const PurgeLeftoverResult left = FinishPurgeIntent(path);
  if (left.blocksWriters) {
    if (error)
      *error = path + ": nothing written while a purge is unfinished (" +
               left.line + ")";
    return false;
  }
  if (notice) *notice = left.line;
  return true;
}

// Opens the log, following a link only when it is the user's own or the
// system's (root's): a link another user planted in a shared directory would
// send the user's records, or an import's rewrite, to any file of the user,
// and a dangling one would make the file it names.
int OpenLogName(const std::string& path, int flags, std::string* why) {
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW, 0600);
  if (fd >= 0) return fd;
  // ELOOP, or EACCES where the kernel protects links in sticky directories.
  const int saved = errno;
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
    errno = saved;
    return -1;
  }
  if (link.st_uid != ::geteuid() && link.st_uid != 0) {
    *why = " is a link of another user: nothing written";
    return -1;
  }
  return ::open(path.c_str(), flags, 0600);
}

// Why the open log is not to be written (files/own_file.h): another user's
// file would receive the user's commands and show them to its owner, and one
// others may write in a shared directory mixes their lines into the user's.
// "" when it is fine.
std::string UntrustedLog(int fd, const std::string& path) {
  switch (DistrustOf(fd, path)) {
    case Distrust::NotYours: return " is not yours: nothing written";
    case Distrust::OthersMayWrite:
      return " may be written by others: nothing written";
    case Distrust::OthersLink:
      return " is a link of another user: nothing written";
    case Distrust::NotRegular:  // DistrustOf(fd, path) passes any file type
    case Distrust::None: break;
  }
  return "";
}

// The words of one line of the kernel's table of locks.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// Whether the holder of the lock on this line of /proc/locks ("1: FLOCK
// ADVISORY READ PID MAJ:MIN:INODE ..."; a waiter's has "->" after the
// number) holds a lock of the file st describes and is another user's.
bool AnotherUsersLock(std::string_view line, const struct stat& st) {
  const std::vector<std::string_view> w = Words(line);
  if (w.size() < 6 || w[1] == "->") return false;
  const std::string pid(w[4]);
  const std::string file(w[5]);
  unsigned major = 0, minor = 0;
  unsigned long long inode = 0;
  if (std::sscanf(file.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3 ||
      major != major(st.st_dev) || minor != minor(st.st_dev) ||
      inode != st.st_ino)
    return false;
  struct stat proc {};
  return ::stat(("/proc/" + pid).c_str(), &proc) == 0 &&
         proc.st_uid != ::geteuid();
}

// Whether a process of another user holds a lock of the log: one who may
// read the log could hold it for ever, and every record would wait.
bool LockedByAnotherUser(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  SmallFileRules rules;
  rules.followLink = true;
  rules.most = 64 << 20;
  const std::string locks = ReadSmallFile("/proc/locks", rules).text;
  for (std::size_t at = 0; at < locks.size();) {
    const std::size_t nl = std::min(locks.find('\n', at), locks.size());
    if (AnotherUsersLock(std::string_view(locks).substr(at, nl - at), st))
      return true;
    at = nl + 1;
  }
  return false;
}

// Takes the log's exclusive lock, waiting as long as the user's own
// programs (a purge) hold it; one held by another user when the wait
// begins is not waited for: *why says so, and false is returned.
bool LockLog(int fd, std::string* why) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno == EWOULDBLOCK && LockedByAnotherUser(fd)) {
    *why = " is locked by another user: nothing written";
    return false;
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

}  // namespace

bool MakeParentDirectories(const std::string& path, std::string* error) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string dir = path.substr(0, slash);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      if (error) *error = dir + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

int OpenLocked(const std::string& path, bool forReading, std::string* error,
               std::string* notice) {
  const int flags = (forReading ? O_RDWR : O_WRONLY) | O_APPEND | O_CREAT |
                    O_CLOEXEC | O_NONBLOCK;
  const auto fail = [&](int fd) {
    const int reason = errno;  // the stat below would change it
    struct stat st {};
    // A FIFO without a reader refuses a non-blocking open (ENXIO).
    const bool other =
        fd < 0 && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    if (error)
      *error = other ? path + " is not a regular file"
                     : path + ": " + std::strerror(reason);
    if (fd >= 0) ::close(fd);
    return -1;
  };
  // Each new try follows a replacement of the log, so the loop ends unless
  // something replaces it forever; giving up earlier would lose the record.
  while (true) {
    std::string why;
    const int fd = OpenLogName(path, flags, &why);
    if (fd < 0 && !why.empty()) {
      if (error) *error = path + why;
      return -1;
    }
    if (fd < 0) return fail(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(fd);
    if (!S_ISREG(st.st_mode)) why = " is not a regular file";
    if (why.empty()) why = UntrustedLog(fd, path);
    if (!why.empty()) {
      if (error) *error = path + why;
      ::close(fd);
      return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!LockLog(fd, &why)) {
      if (why.empty()) return fail(fd);
      if (error) *error = path + why;
      ::close(fd);
      return -1;
    }
    if (SameFile(fd, path)) {
      if (FinishPurge(path, error, notice)) return fd;
      ::close(fd);
      return -1;
    }
    ::close(fd);
  }
}

bool WriteAll(int fd, std::string_view data) {
  int error = 0;
  if (WriteFully(fd, data, {}, &error)) return true;
  errno = error;
  return false;
}

bool AppendWhole(int fd, std::string_view data) {
  struct stat before {};
  if (::fstat(fd, &before) != 0) return false;
  if (WriteAll(fd, data)) return true;
  const int saved = errno;
  // Still under the caller's lock, so no other record follows the torn one;
  // if even this fails there is nothing more to do about it.
  const int cut = ::ftruncate(fd, before.st_size);
  (void)cut;
  errno = saved;
  return false;
}

void RemoveLogLeftovers(const std::string& path) {
  const std::string target = RealPath(path);
  RemoveLeftovers(target);
  RemoveLeftoversOfDeadProcesses(target, kMergeCopyInfix);
}

bool AppendLine(const std::string& path, std::string_view line,
                std::string* error, std::string* notice) {
  const int fd = OpenLocked(path, false, error, notice);
  if (fd < 0) return false;
  bool ok = AppendWhole(fd, line);
  if (!ok && error) *error = path + ": " + std::strerror(errno);
  if (::close(fd) != 0 && ok) {
    ok = false;
    if (error) *error = path + ": " + std::strerror(errno);
  }
  return ok;
}

bool ReadAt(int fd, std::int64_t from, std::size_t n, std::string& out) {
  out.resize(n);
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r =
        ::pread(fd, out.data() + got, n - got, static_cast<off_t>(from + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

void ForEachLineBackward(int fd,
                         const std::function<bool(std::string_view)>& fn) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  off_t pos = st.st_size;
  // Bytes from pos on that are not handed out yet; its first line may still
  // go on in the bytes before pos.
  std::string pending;
  // pending[0, fresh) is not searched for line ends yet; the rest has none.
  std::size_t fresh = 0;
  std::vector<char> block(kBackwardBlock);
  const auto isEnd = [](char c) { return c == '\r' || c == '\n'; };
  while (true) {
    std::size_t end = pending.size();
    for (std::size_t i = fresh; i > 0; --i) {
      if (!isEnd(pending[i - 1])) continue;
      if (end > i && !fn(std::string_view(pending).substr(i, end - i))) return;
      end = i - 1;
    }
    pending.resize(end);
    if (pos == 0) {
      if (!pending.empty()) fn(pending);
      return;
    }
    const std::size_t want =
        pos < static_cast<off_t>(block.size()) ? pos : block.size();
    const ssize_t got = ::pread(fd, block.data(), want, pos - want);
    if (got != static_cast<ssize_t>(want)) return;
    pos -= static_cast<off_t>(want);
    pending.insert(0, block.data(), want);
    fresh = want;
  }
}

std::int64_t LastStampKey(int fd) {
  std::int64_t key = -1;
  ForEachLineBackward(fd, [&](std::string_view line) {
    key = LineStampKey(line);
    return key < 0;
  });
  return key;
}

}  // namespace tmx::logger
