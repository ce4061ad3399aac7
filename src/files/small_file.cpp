/*
 * Opens a file, judges it and reads it whole within a limit. OpenChecked tests the open descriptor
 * with fstat, so the file judged is the one later read, even if its name is given to another
 * meanwhile. ReadSmallFile then refuses by the stated size, and ReadToEnd by the bytes that really
 * arrive. Faults travel in a SmallFile, which ReadFaultText turns into words.
 */
#include "files/small_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tmx {

namespace {

ReadFault FaultOf(Distrust d) {
  switch (d) {
    case Distrust::NotRegular: return ReadFault::NotRegular;
    case Distrust::NotYours: return ReadFault::NotYours;
    case Distrust::OthersMayWrite: return ReadFault::OthersMayWrite;
    case Distrust::OthersLink: return ReadFault::Link;
    case Distrust::None: break;
  }
  return ReadFault::None;
}

// What is wrong with the open file st describes, but for its length.
ReadFault Check(const struct stat& st, const SmallFileRules& rules) {
  // With an owner rule DistrustOf alone decides; without one only the file type counts.
  if (rules.own) return FaultOf(DistrustOf(st, *rules.own));
  return S_ISREG(st.st_mode) ? ReadFault::None : ReadFault::NotRegular;
}

SmallFile Fault(ReadFault fault, int error = 0) {
  SmallFile f;
  f.fault = fault;
  f.error = error;
  return f;
}

// Reads fd to its end into text, one byte past `most` at the most, so a
// file longer than that is told from one just as long.
SmallFile ReadToEnd(int fd, std::size_t sizeNow, const SmallFileRules& rules) {
  const std::size_t most = rules.most + 1;
  SmallFile f;
  // The spare byte lets the end be found without growing the buffer: a file of 10000 bytes gets
  // 10001, leaving room for the read that returns 0. A stated size of 0 still starts at 4096.
  f.text.resize(std::min(most, std::max<std::size_t>(sizeNow + 1, 4096)));
  std::size_t have = 0;
  for (;;) {
    if (have == f.text.size()) {
      // A buffer full at the cap already proves the file too long: with a limit of 65536, have is
      // 65537.
      if (have == most) break;
      f.text.resize(std::min(most, have * 2));
    }
    const ssize_t n =
        ReadSome(fd, f.text.data() + have, f.text.size() - have, -1, rules.ops);
    if (n < 0) return Fault(ReadFault::CannotRead, errno);
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  if (have > rules.most) return Fault(ReadFault::TooLarge);
  f.text.resize(have);
  return f;
}

}  // namespace

int OpenChecked(const std::string& path, const SmallFileRules& rules, int flags,
                SmallFile* fault, struct stat* st) {
  const int follow = rules.followLink ? 0 : O_NOFOLLOW;
  const int fd =
      ::open(path.c_str(), flags | follow | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat seen {};
  SmallFile f;
  if (fd < 0) {
    // ELOOP means a refused link only when O_NOFOLLOW was set; otherwise it comes from resolving
    // the links and counts as CannotRead.
    f = Fault(errno == ENOENT                 ? ReadFault::Missing
              : errno == ELOOP && follow != 0 ? ReadFault::Link
                                              : ReadFault::CannotRead,
              errno);
  } else if (::fstat(fd, &seen) != 0) {
    f = Fault(ReadFault::CannotRead, errno);
  } else {
    f = Fault(Check(seen, rules));
    // An added test, made only once the first has passed, so the earlier fault is the one
    // reported.
    if (f.Read() && rules.sharedTrust) f = Fault(FaultOf(DistrustOf(fd, path)));
  }
  // The descriptor stays open only without a fault, and then the caller must close it.
  if (fd >= 0 && !f.Read()) ::close(fd);
  if (fault) *fault = f;
  if (st && f.Read()) *st = seen;
  return f.Read() ? fd : -1;
}

SmallFile ReadSmallFile(const std::string& path, const SmallFileRules& rules) {
  SmallFile f;
  struct stat st {};
  const int fd = OpenChecked(path, rules, O_RDONLY, &f, &st);
  if (fd < 0) return f;
  // Spares reading a file already known to be too long; passing here is not final, since ReadToEnd
  // counts again.
  if (st.st_size > static_cast<off_t>(rules.most)) {
    f = Fault(ReadFault::TooLarge);
  } else {
    f = ReadToEnd(fd, static_cast<std::size_t>(st.st_size), rules);
  }
  ::close(fd);
  return f;
}

std::string ReadFaultText(const SmallFile& f) {
  switch (f.fault) {
    case ReadFault::Missing: return "DOES NOT EXIST";
    case ReadFault::Link: return "IS A LINK";
    case ReadFault::NotRegular: return "IS NOT A REGULAR FILE";
    case ReadFault::NotYours: return "IS NOT YOURS";
    case ReadFault::OthersMayWrite: return "MAY BE WRITTEN BY OTHERS";
    case ReadFault::TooLarge: return "IS TOO LARGE";
    case ReadFault::CannotRead: return "CANNOT BE READ: " + ErrorText(f.error);
    case ReadFault::None: break;
  }
  return "";
}

}  // namespace tmx
