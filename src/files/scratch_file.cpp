/*
 * Makes nameless temporary files through one helper, UnnamedFileIn. OpenScratchDescriptor goes on
 * to /tmp when the first directory refuses, OpenScratchDescriptorThere stops there with a worded
 * reason, and OpenScratchFile wraps the former in a stdio stream.
 */
#include "files/scratch_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/file_ops.h"

namespace tmx {

namespace {

// An unnamed file in dir: O_TMPFILE, or, on a file system without it, a
// made name removed at once.
int UnnamedFileIn(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Only these errors suggest that O_TMPFILE itself is unsupported; any other, such as EACCES, is
  // returned at once with errno still set for the caller.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
    return fd;
  std::string name = dir + "/tmx-scratch-XXXXXX";
  // mkostemp writes the name it chose into this string, which unlink then needs.
  const int made = ::mkostemp(name.data(), O_CLOEXEC);
  if (made >= 0) ::unlink(name.c_str());
  return made;
}

}  // namespace

std::string ScratchDirectory() {
  const char* dir = std::getenv("TMPDIR");
  if (dir != nullptr && dir[0] == '/') return dir;
  return "/tmp";
}

int OpenScratchDescriptor(int* error) {
  const std::string dir = ScratchDirectory();
  int fd = UnnamedFileIn(dir);
  if (fd < 0 && dir != "/tmp") fd = UnnamedFileIn("/tmp");
  if (fd < 0 && error != nullptr) *error = errno;
  return fd;
}

int OpenScratchDescriptorThere(std::string* error) {
  const std::string dir = ScratchDirectory();
  const int fd = UnnamedFileIn(dir);
  if (fd < 0 && error)
    *error = "cannot make a temporary file in " + dir + " (" +
             std::strerror(errno) + "; TMPDIR names another place)";
  return fd;
}

long ReadScratchAt(int fd, char* to, std::size_t n, std::uint64_t offset) {
  return static_cast<long>(ReadSome(fd, to, n, static_cast<off_t>(offset)));
}

std::FILE* OpenScratchFile() {
  const int fd = OpenScratchDescriptor();
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "w+b");
  // fdopen takes over the descriptor only when it succeeds.
  if (f == nullptr) ::close(fd);
  return f;
}

}  // namespace tmx
