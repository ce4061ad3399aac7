#include "files/own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "files/file_ops.h"

namespace tmx {
namespace {

// Where the file itself is: a link's target lies in the target's directory.
std::string RealDirectory(const std::string& path) {
  std::string dir = DirectoryOf(path);
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    dir = DirectoryOf(real);
    std::free(real);
  }
  return dir;
}

bool OthersMayMakeFilesIn(const std::string& dir) {
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 &&
         (st.st_mode & (S_ISVTX | S_IWOTH)) != 0;
}

std::string LinkReason(const std::string& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
      link.st_uid != ::geteuid() && link.st_uid != 0) {
    return "IS A LINK OF ANOTHER USER";
  }
  return "";
}

std::string FileReason(const struct stat& st, const std::string& path) {
  if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) return "";
  if (st.st_uid != ::geteuid()) return "IS NOT YOURS";
  if ((st.st_mode & S_IWOTH) != 0 && OthersMayMakeFilesIn(RealDirectory(path)))
    return "MAY BE WRITTEN BY OTHERS";
  return "";
}

}  // namespace

std::string UntrustedReason(int fd, const std::string& path) {
  std::string why = LinkReason(path);
  struct stat st {};
  if (why.empty() && ::fstat(fd, &st) == 0) why = FileReason(st, path);
  return why;
}

std::string UntrustedReason(const std::string& path) {
  std::string why = LinkReason(path);
  struct stat st {};
  if (why.empty() && ::stat(path.c_str(), &st) == 0) why = FileReason(st, path);
  return why;
}

}  // namespace tmx
