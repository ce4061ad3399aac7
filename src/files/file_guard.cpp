#include "files/file_guard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tmx {
namespace {

// An existing file keeps its permissions; a new one gets the usual ones.
mode_t ModeFor(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool RefuseOutput(OutputGuard& guard, const std::string& target,
                  const std::string& what) {
  for (const std::string& kept : guard.keep) {
    if (SameFile(target, kept)) {
      guard.warnings.push_back(what + " NOT WRITTEN: " + target +
                               " IS THE SAME FILE AS " + kept);
      return true;
    }
  }
  return false;
}

bool BeginPendingFile(PendingFile& f, const std::string& target) {
  AbandonPendingFile(f);
  f.target = target;
  f.failed = false;
  if (target.empty()) {
    f.failed = true;
    return false;
  }
  std::string name = target + ".tmp-XXXXXX";
  f.fd = ::mkstemp(name.data());
  if (f.fd < 0) {
    f.failed = true;
    return false;
  }
  f.tempName = name;
  return true;
}

void WritePendingFile(PendingFile& f, std::string_view data) {
  if (f.fd < 0 || f.failed) return;
  while (!data.empty()) {
    ssize_t w = ::write(f.fd, data.data(), data.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      f.failed = true;
      return;
    }
    data.remove_prefix(static_cast<std::size_t>(w));
  }
}

bool CommitPendingFile(PendingFile& f) {
  if (f.fd < 0) return false;
  bool ok = !f.failed && ::fchmod(f.fd, ModeFor(f.target)) == 0;
  ok = (::close(f.fd) == 0) && ok;
  f.fd = -1;
  if (ok) ok = ::rename(f.tempName.c_str(), f.target.c_str()) == 0;
  if (!ok) ::unlink(f.tempName.c_str());
  f.tempName.clear();
  return ok;
}

void AbandonPendingFile(PendingFile& f) {
  if (f.fd < 0) return;
  ::close(f.fd);
  ::unlink(f.tempName.c_str());
  f.fd = -1;
  f.tempName.clear();
}

}  // namespace tmx
