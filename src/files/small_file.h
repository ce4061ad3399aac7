// The one reader of a small file the program reads whole: the
// configuration, a pending note or purge intent, tmxlog's rule file, its
// service unit, /proc/stat, and (in pieces) TMXUSE.DAT.
//
// The file is opened without blocking (a FIFO or a device with no writer
// would hold the program forever) and, unless the caller says a link is
// fine, without following a link at the end of its name (where another
// user could plant one). What is not a regular file is refused; so is one
// that fails the trust the caller asks for (own_file.h), and one longer
// than the caller's limit, whatever its size said when it was opened (a
// file of /proc says 0; a file can grow while it is read). It is read to
// its end, again after EINTR, through the fault seam (file_ops.h), so tests
// break reads as they break writes. Every refusal and failure is one value
// the caller words in one line.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

#include "files/file_ops.h"
#include "files/own_file.h"

namespace tmx {

struct SmallFileRules {
  std::size_t most = 64 * 1024;  // bytes (below SIZE_MAX); longer: TooLarge
  bool followLink = false;       // false: a link under the name is Link
  std::optional<Own> own;        // the trust asked for, if any
  // The trust of the log and the outputs as well (DistrustOf(fd, path)):
  // another user's link (Link) or file (NotYours), or one others may write
  // in a shared directory (OthersMayWrite), is refused. For a file that
  // says where the user's data goes and whose link is followed.
  bool sharedTrust = false;
  FileOps ops;
};

enum class ReadFault {
  None,
  Missing,         // nothing under the name (ENOENT)
  Link,            // a link, where the rules refuse one
  NotRegular,      // a directory, FIFO, device or socket
  NotYours,        // own asked for: another user's file
  OthersMayWrite,  // own asked for: others may write it (or, for a note,
                   // it has another name)
  TooLarge,        // longer than rules.most
  CannotRead,      // open, fstat or read failed: errno in error
};

struct SmallFile {
  ReadFault fault = ReadFault::None;
  int error = 0;     // the errno of CannotRead (and ENOENT of Missing)
  std::string text;  // the whole file; empty unless fault is None
  bool Read() const { return fault == ReadFault::None; }
};

SmallFile ReadSmallFile(const std::string& path,
                        const SmallFileRules& rules = {});

// The fault as the screens say it after the file's name: "DOES NOT EXIST",
// "IS A LINK", "IS NOT A REGULAR FILE", "IS NOT YOURS", "MAY BE WRITTEN BY
// OTHERS", "IS TOO LARGE", "CANNOT BE READ: " + ErrorText; "" for None.
std::string ReadFaultText(const SmallFile& f);

// The file opened with flags (O_RDONLY, O_WRONLY or O_RDWR; O_NONBLOCK,
// O_NOCTTY and O_CLOEXEC are added, O_NOFOLLOW unless the rules follow a
// link) and checked as ReadSmallFile does but for its length: for a file
// too long to hold, read in pieces with ReadSome, or one to be changed. The
// descriptor, with what fstat said in *st, or -1 with the fault in *fault.
int OpenChecked(const std::string& path, const SmallFileRules& rules,
                int flags = O_RDONLY, SmallFile* fault = nullptr,
                struct stat* st = nullptr);

}  // namespace tmx
