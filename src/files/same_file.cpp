/*
 * Decides identity by device and inode, so hard links to one file also count as the same. The
 * SameFile overloads say false when a lookup fails, while NamesSameFile then goes on to compare
 * the paths themselves.
 */
#include "files/same_file.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tmx {

bool SameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return SameInode(sa, sb);
}

bool SameFile(int fd, const std::string& path) {
  struct stat open {};
  struct stat named {};
  if (::fstat(fd, &open) != 0 || ::stat(path.c_str(), &named) != 0)
    return false;
  return SameInode(open, named);
}

bool NamesSameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0) {
    return SameInode(sa, sb);
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  // weakly_canonical resolves the part of the path that exists and tidies the rest, so "new.log"
  // and "./new.log" are equal before either is made.
  return fs::weakly_canonical(fs::absolute(a, ec), ec) ==
         fs::weakly_canonical(fs::absolute(b, ec), ec);
}

std::string RealPath(const std::string& name) {
  if (char* real = ::realpath(name.c_str(), nullptr)) {
    std::string path = real;
    std::free(real);
    return path;
  }
  if (!name.empty() && name[0] == '/') return name;
  // getcwd allocates the buffer itself here, hence the free; without a current directory the name
  // is put under ".".
  char* cwd = ::getcwd(nullptr, 0);
  std::string path = std::string(cwd != nullptr ? cwd : ".") + "/" + name;
  std::free(cwd);
  return path;
}

}  // namespace tmx
