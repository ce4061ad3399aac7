/*
 * Puts whole files under a name by writing the bytes to a temporary file beside the target,
 * syncing it, and then renaming it over the name, or hard linking it when the name must be new. A
 * PendingFile carries the descriptor, the temporary name and the first error from a begin call
 * through the writes to commit or abandon, so a failure anywhere stops the rename.
 * BeginPendingFile keeps its temporary file locked with flock while it is being written, and
 * RemoveLeftovers takes a matching file only when it can get that lock.
 */
#include "files/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>

#include "files/same_file.h"

namespace tmx {
namespace {

constexpr std::string_view kTempMark = ".tmp-";
constexpr std::size_t kTempRandom = 6;  // the XXXXXX of mkstemp

// The mask can only be read by setting it, so it is set to 0 and put back at once.
mode_t Umask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

std::string BaseOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the first error, the cause of later ones; an error of 0 becomes EIO, so that a failure
// always leaves f.error set.
void Fail(PendingFile& f, int error) {
  if (f.error == 0) f.error = error != 0 ? error : EIO;
}

}  // namespace

// An existing target keeps all its permission bits; a new one gets only read and write bits less
// the umask: 0666 under umask 022 gives 0644.
mode_t KeptMode(const std::string& target, mode_t newMode) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
  return newMode & 0666 & ~Umask();
}

mode_t ModeLike(const std::string& like) {
  struct stat st {};
  if (like.empty() || ::stat(like.c_str(), &st) != 0) return 0666;
  return st.st_mode & 0666;
}

namespace {

// What both ways of beginning do first: the file of an earlier begin goes,
// and f is set for target.
void Restart(PendingFile& f, const std::string& target, mode_t newMode,
             const FileOps& ops) {
  // Goes first, as it needs the descriptor and temporary name of the earlier begin; exactMode is
  // not reset here.
  AbandonPendingFile(f);
  f.target = target;
  f.error = 0;
  f.newMode = newMode;
  f.ops = ops;
}

}  // namespace

bool BeginPendingFile(PendingFile& f, const std::string& target, mode_t newMode,
                      const FileOps& ops) {
  Restart(f, target, newMode, ops);
  if (target.empty()) {
    f.error = ENOENT;
    return false;
  }
  // Each lost race costs one try under a fresh name; after 100 the begin fails with EAGAIN.
  for (int tries = 0; tries < 100; ++tries) {
    std::string name = target + std::string(kTempMark) + "XXXXXX";
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
      f.error = errno;
      return false;
    }
    // Locked before anyone may take it for a leftover; if a starting
    // instance removed it in between, a new one is made.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, name)) {
      f.fd = fd;
      f.tempName = name;
      return true;
    }
    ::close(fd);
  }
  f.error = EAGAIN;
  return false;
}

bool BeginNamedPendingFile(PendingFile& f, const std::string& target,
                           const std::string& tempName, mode_t newMode,
                           const FileOps& ops) {
  Restart(f, target, newMode, ops);
  // O_EXCL makes a name already taken, even by a link, fail with EEXIST; the mode stays 0600 until
  // commit sets the final one.
  f.fd = ::open(tempName.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (f.fd < 0) {
    f.error = errno;
    return false;
  }
  f.tempName = tempName;
  return true;
}

// Does nothing once an error is set, so a caller may write many pieces and look only at the result
// of the commit.
void WritePendingFile(PendingFile& f, std::string_view data) {
  if (f.fd < 0 || f.error != 0) return;
  int error = 0;
  if (!WriteFully(f.fd, data, f.ops, &error)) Fail(f, error);
}

bool CommitPendingFile(PendingFile& f) {
  if (f.fd < 0) {
    Fail(f, EBADF);
    return false;
  }
  int error = 0;
  f.renameFailed = false;
  // Must be worked out before the rename, while the old target is still there to copy the mode
  // from.
  const mode_t mode = f.exactMode ? f.newMode : KeptMode(f.target, f.newMode);
  if (f.error == 0 && ::fchmod(f.fd, mode) != 0) {
    Fail(f, errno);
  }
  // Synced before the rename, or a crash could leave the target's name on a file whose bytes never
  // reached the disk.
  if (f.error == 0 && !SyncFile(f.fd, f.ops, &error)) Fail(f, error);
  if (::close(f.fd) != 0) Fail(f, errno);
  f.fd = -1;
  if (f.error == 0 && f.ops.rename(f.tempName.c_str(), f.target.c_str()) != 0) {
    Fail(f, errno);
    f.renameFailed = true;
  }
  if (f.error != 0) {
    ::unlink(f.tempName.c_str());
  } else {
    // The rename itself lasts through a crash only once the directory is synced.
    SyncDirectory(DirectoryOf(f.target));
  }
  f.tempName.clear();
  return f.error == 0;
}

// Harmless after a commit or a second time, since both leave fd at -1.
void AbandonPendingFile(PendingFile& f) {
  if (f.fd < 0) return;
  ::close(f.fd);
  ::unlink(f.tempName.c_str());
  f.fd = -1;
  f.tempName.clear();
}

bool ReplaceFile(const std::string& target, std::string_view data,
                 mode_t newMode, const FileOps& ops, int* error) {
  PendingFile f;
  bool ok = BeginPendingFile(f, target, newMode, ops);
  if (ok) {
    WritePendingFile(f, data);
    ok = CommitPendingFile(f);
  }
  if (!ok && error) *error = f.error;
  return ok;
}

namespace {

// The fallback of CreateNewFile where a hard link cannot be made.
bool CreateExclusive(const std::string& target, std::string_view data,
                     mode_t newMode, const FileOps& ops, int& error) {
  int fd = ::open(target.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  newMode);
  if (fd < 0) {
    error = errno;
    return false;
  }
  bool ok = WriteFully(fd, data, ops, &error) && SyncFile(fd, ops, &error);
  if (::close(fd) != 0 && ok) {
    error = errno;
    ok = false;
  }
  if (!ok) ops.unlink(target.c_str());  // made by this call, never whole
  SyncDirectory(DirectoryOf(target));
  return ok;
}

}  // namespace

// Uses link, not rename, because link fails with EEXIST when the name is taken instead of
// replacing what is there.
bool CreateNewFile(const std::string& target, std::string_view data,
                   mode_t newMode, const FileOps& ops, int* error) {
  PendingFile f;
  int failure = 0;
  bool ok = BeginPendingFile(f, target, newMode, ops);
  if (ok) {
    WritePendingFile(f, data);
    // mkstemp made the file 0600 and fchmod ignores the umask, so the mask is applied by hand.
    if (f.error == 0 && ::fchmod(f.fd, newMode & 0666 & ~Umask()) != 0)
      f.error = errno;
    if (f.error == 0) SyncFile(f.fd, ops, &f.error);
    ok = f.error == 0 && ::link(f.tempName.c_str(), target.c_str()) == 0;
    // errno is saved before AbandonPendingFile, whose close and unlink may change it.
    failure = ok ? 0 : (f.error != 0 ? f.error : errno);
    AbandonPendingFile(f);  // the target's name stays, if it was given
    if (failure == EPERM || failure == EOPNOTSUPP) {
      ok = CreateExclusive(target, data, newMode, ops, failure);
    } else if (ok) {
      SyncDirectory(DirectoryOf(target));
    }
  } else {
    failure = f.error;
  }
  if (!ok && error) *error = failure;
  return ok;
}

// For base "log", "log.tmp-a1B2c3" fits (3 + 5 + 6 = 14 characters), while "log.tmp-a1B2c" is one
// short and is refused.
bool IsTemporaryName(std::string_view name, std::string_view base) {
  if (name.size() != base.size() + kTempMark.size() + kTempRandom) return false;
  if (name.substr(0, base.size()) != base) return false;
  if (name.substr(base.size(), kTempMark.size()) != kTempMark) return false;
  for (char c : name.substr(base.size() + kTempMark.size())) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

namespace {

// Removes the files in target's directory that `leftover` names: regular
// files of this user only, never through a link, and with `unheldOnly` only
// those no running instance holds locked. Returns how many it removed.
int RemoveBeside(const std::string& target,
                 const std::function<bool(std::string_view)>& leftover,
                 bool unheldOnly) {
  if (target.empty()) return 0;
  const std::string dir = DirectoryOf(target);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return 0;
  int removed = 0;
  while (dirent* e = ::readdir(d)) {
    if (!leftover(e->d_name)) continue;
    const std::string path = dir + "/" + e->d_name;
    // O_NONBLOCK keeps a FIFO of a matching name from hanging the open.
    int fd =
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // The order matters: the lock comes before SameFile, which confirms that the name still leads
    // to the file checked and locked, and unlink comes last.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == ::geteuid() &&
        (!unheldOnly || ::flock(fd, LOCK_EX | LOCK_NB) == 0) &&
        SameFile(fd, path) && ::unlink(path.c_str()) == 0) {
      ++removed;
    }
    ::close(fd);
  }
  ::closedir(d);
  if (removed > 0) SyncDirectory(dir);
  return removed;
}

// The process id a name ends with, or 0.
pid_t ProcessOf(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix)
    return 0;
  pid_t pid = 0;
  for (char c : name.substr(prefix.size())) {
    // Tested before each multiplication, so the largest result is 99999999 * 10 + 9 = 999999999,
    // which fits in 32 bits.
    if (c < '0' || c > '9' || pid > 99999999) return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// Signal 0 only probes; EPERM means the process exists under another user, so ESRCH alone counts
// as gone.
bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

int RemoveLeftovers(const std::string& target) {
  const std::string base = BaseOf(target);
  const auto temporary = [&](std::string_view name) {
    return IsTemporaryName(name, base);
  };
  return RemoveBeside(target, temporary, true);
}

int RemoveLeftoversOfDeadProcesses(const std::string& target,
                                   std::string_view infix) {
  const std::string prefix = BaseOf(target) + std::string(infix);
  const auto deadOnes = [&](std::string_view name) {
    const pid_t pid = ProcessOf(name, prefix);
    // An id of 0 must not reach kill, where it means the caller's own process group.
    return pid > 0 && ProcessGone(pid);
  };
  return RemoveBeside(target, deadOnes, false);
}

}  // namespace tmx
