#include "files/scratch_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace tmx {

namespace {

// An unnamed file in dir: O_TMPFILE, or, on a file system without it, a
// made name removed at once.
int UnnamedFileIn(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
    return fd;
  std::string name = dir + "/tmx-scratch-XXXXXX";
  const int made = ::mkostemp(name.data(), O_CLOEXEC);
  if (made >= 0) ::unlink(name.c_str());
  return made;
}

}  // namespace

int OpenScratchDescriptor(int* error) {
  const char* tmpdir = std::getenv("TMPDIR");
  int fd = -1;
  if (tmpdir != nullptr && tmpdir[0] == '/') fd = UnnamedFileIn(tmpdir);
  if (fd < 0) fd = UnnamedFileIn("/tmp");
  if (fd < 0 && error != nullptr) *error = errno;
  return fd;
}

std::FILE* OpenScratchFile() {
  const int fd = OpenScratchDescriptor();
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "w+b");
  if (f == nullptr) ::close(fd);
  return f;
}

}  // namespace tmx
