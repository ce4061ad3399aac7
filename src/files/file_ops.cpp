/*
 * Wraps the system calls for files so that callers get whole writes, retried reads and an errno
 * handed back instead of left in the global.
 */
#include "files/file_ops.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace tmx {

bool WriteFully(int fd, std::string_view data, const FileOps& ops, int* error,
                std::size_t* written) {
  const std::size_t size = data.size();
  while (!data.empty()) {
    // A write may take only part: if 60 of 100 bytes go out and the next call fails, written
    // becomes 100 - 40 = 60.
    ssize_t w = ops.write(fd, data.data(), data.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // A write that returns 0 sets no errno, so an error is chosen for it.
      if (error) *error = w < 0 ? errno : ENOSPC;
      if (written) *written = size - data.size();
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(w));
  }
  if (written) *written = size;
  return true;
}

ssize_t ReadSome(int fd, void* to, std::size_t n, off_t at,
                 const FileOps& ops) {
  for (;;) {
    // read moves the file's position; pread leaves it alone.
    const ssize_t got = at < 0 ? ops.read(fd, to, n) : ops.pread(fd, to, n, at);
    if (got >= 0 || errno != EINTR) return got;
  }
}

bool SyncFile(int fd, const FileOps& ops, int* error) {
  if (ops.fsync(fd) == 0 || errno == EINVAL) return true;
  if (error) *error = errno;
  return false;
}

bool RemoveName(const std::string& path, const FileOps& ops, int* error) {
  if (ops.unlink(path.c_str()) == 0) return true;
  if (error) *error = errno;
  return false;
}

void SyncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Best effort: the caller is not told of a failure.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  // "a" gives ".", "/a" gives "/" and "/a/b" gives "/a".
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string ErrorText(int error) {
  std::string text = std::strerror(error);
  for (char& c : text) {
    // Only ASCII letters change, whatever the locale; bytes of other characters stay whole.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return text;
}

}  // namespace tmx
