/*
 * Opens temporary files that keep no name and reads them by position, which leaves the
 * descriptor's own file offset unmoved.
 */
#include "logger/scratch_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tmx::logger {

std::string ScratchDirectory() {
  const char* dir = std::getenv("TMPDIR");
  if (dir != nullptr && dir[0] == '/') return dir;
  return "/tmp";
}

int OpenScratchFile(std::string* error) {
  const std::string dir = ScratchDirectory();
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // These errors mean O_TMPFILE is unsupported here; others, such as EACCES or ENOSPC, skip the
  // fallback and are reported.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // No unnamed files here: a fresh name, never an existing file, gone
    // again before anything is written to it.
    std::string name = dir + "/tmxlog-sort.XXXXXX";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    fd = ::mkostemp(buf.data(), O_CLOEXEC);
    // Unlinking only after success keeps mkostemp's errno for the message below.
    if (fd >= 0) ::unlink(buf.data());
  }
  if (fd < 0 && error)
    *error = "cannot make a temporary file in " + dir + " (" +
             std::strerror(errno) + "; TMPDIR names another place)";
  return fd;
}

long ReadAt(int fd, char* to, std::size_t n, std::uint64_t offset) {
  while (true) {
    const ssize_t got = ::pread(fd, to, n, static_cast<off_t>(offset));
    // A short count, or 0 at end of file, is returned as it is.
    if (got >= 0 || errno != EINTR) return static_cast<long>(got);
  }
}

}  // namespace tmx::logger
