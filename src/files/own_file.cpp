/*
 * Judges from owner, mode and links whether a file could be under another user's control. The
 * overloads taking a path look first at the link itself, because stat and fstat describe only what
 * it leads to, and then pass the file to OfFile. The overload taking a stat and a need is the
 * stricter one, for files the program acts on, and accepts regular files only.
 */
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
  // realpath fails when the file does not exist; the directory as written then serves. Its result
  // is allocated and must be freed.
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

bool OthersLink(const std::string& path) {
  struct stat link {};
  // Links made by root are accepted along with the user's own.
  return ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
         link.st_uid != ::geteuid() && link.st_uid != 0;
}

Distrust OfFile(const struct stat& st, const std::string& path) {
  if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) return Distrust::None;
  if (st.st_uid != ::geteuid()) return Distrust::NotYours;
  // A file of mode 0666 passes in a directory of mode 0755 but not in one of mode 1777, where
  // others can make files.
  if ((st.st_mode & S_IWOTH) != 0 && OthersMayMakeFilesIn(RealDirectory(path)))
    return Distrust::OthersMayWrite;
  return Distrust::None;
}

}  // namespace

Distrust DistrustOf(int fd, const std::string& path) {
  if (OthersLink(path)) return Distrust::OthersLink;
  struct stat st {};
  // Owner and mode come from the open file, so they hold even if the name now leads elsewhere.
  return ::fstat(fd, &st) == 0 ? OfFile(st, path) : Distrust::None;
}

Distrust DistrustOf(const std::string& path) {
  if (OthersLink(path)) return Distrust::OthersLink;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? OfFile(st, path) : Distrust::None;
}

Distrust DistrustOf(const struct stat& st, Own need) {
  // Mode 0664 passes for Yours, but not for Private or PrivateNote.
  const mode_t othersWrite =
      need == Own::Yours ? S_IWOTH : (S_IWGRP | S_IWOTH);
  if (!S_ISREG(st.st_mode)) return Distrust::NotRegular;
  if (st.st_uid != ::geteuid()) return Distrust::NotYours;
  // A second hard link is reported with the same reason as a file others may write.
  if ((st.st_mode & othersWrite) != 0 ||
      (need == Own::PrivateNote && st.st_nlink != 1)) {
    return Distrust::OthersMayWrite;
  }
  return Distrust::None;
}

bool OwnFile(const struct stat& st) {
  return DistrustOf(st, Own::Yours) == Distrust::None;
}

std::string DistrustText(Distrust d) {
  switch (d) {
    case Distrust::OthersLink: return "IS A LINK OF ANOTHER USER";
    case Distrust::NotYours: return "IS NOT YOURS";
    case Distrust::OthersMayWrite: return "MAY BE WRITTEN BY OTHERS";
    case Distrust::NotRegular: return "IS NOT A REGULAR FILE";
    case Distrust::None: break;
  }
  return "";
}

std::string UntrustedReason(int fd, const std::string& path) {
  return DistrustText(DistrustOf(fd, path));
}

std::string UntrustedReason(const std::string& path) {
  return DistrustText(DistrustOf(path));
}

}  // namespace tmx
