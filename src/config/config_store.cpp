#include "config/config_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "files/file_ops.h"
#include "files/same_file.h"
#include "files/safe_file.h"
#include "files/small_file.h"

namespace tmx {

namespace {

// Opens the configuration to lock it. Where there is none an empty one is
// made to hold the lock (*created; never through a link); a link to no
// file gives -1 with EEXIST, and the save then goes on unlocked.
int OpenForLock(const std::string& path, bool* created) {
  *created = false;
  for (int tries = 0; tries < 10; ++tries) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = ::open(
        path.c_str(),
        O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
        0666);
    if (fd >= 0) *created = true;
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Takes the exclusive lock of the configuration: of the file the path
// names once the lock is held, since a save that ran meanwhile replaced
// the one first opened. Waits kConfigLockWaitMs at most; -1 with errno
// (EWOULDBLOCK: still held), or -2 where nothing can be locked.
int LockConfig(const std::string& path, bool* created) {
  int waited = 0;
  for (int tries = 0; tries < 100; ++tries) {
    const int fd = OpenForLock(path, created);
    if (fd < 0) return errno == EEXIST ? -2 : -1;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int e = errno;
      // A file system without locks: saved as before there were two.
      if (e == ENOLCK || e == EINVAL || e == EOPNOTSUPP) return fd;
      if (e != EWOULDBLOCK && e != EINTR) {
        ::close(fd);
        errno = e;
        return -1;
      }
      if (waited >= kConfigLockWaitMs) {
        ::close(fd);
        errno = EWOULDBLOCK;
        return -1;
      }
      ::usleep(10000);
      waited += 10;
    }
    if (SameFile(fd, path)) return fd;
    ::close(fd);
  }
  errno = EWOULDBLOCK;
  return -1;
}

// slots with the file's text wherever this run left a slot as it found it.
CfgSlots Merged(const CfgSlots& known, const CfgSlots& slots,
                const CfgSlots& disk, std::vector<int>& replaced) {
  CfgSlots merged = slots;
  for (int k = 1; k <= kSlotCount; ++k) {
    if (slots[k] == known[k]) {
      merged[k] = disk[k];
    } else if (disk[k] != known[k] && disk[k] != slots[k]) {
      replaced.push_back(k);
    }
  }
  return merged;
}

}  // namespace

std::string ConfigNameFromArgs(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  size_t start = tail.find_first_not_of(" \t");
  if (start == std::string::npos) return "TMXREPT";
  return tail.substr(start);
}

std::string ConfigFileName(std::string_view configName) {
  return std::string(configName) + ".CFG";
}

void LoadConfigText(std::string_view text, CfgSlots& slots) {
  size_t stop = text.find('\x1A');
  if (stop != std::string_view::npos) text = text.substr(0, stop);
  size_t i = 0;
  for (int k = 1; k <= kSlotCount && i < text.size(); ++k) {
    size_t end = text.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = text.size();
    slots[k] = std::string(text.substr(i, end - i));
    i = end + 1;
    if (end < text.size() && text[end] == '\r' && i < text.size() &&
        text[i] == '\n') {
      ++i;
    }
  }
}

ConfigFile ReadConfigFile(std::string_view configName) {
  ConfigFile read;
  const std::string path = ConfigFileName(configName);
  SmallFileRules rules;
  rules.most = static_cast<std::size_t>(kMaxConfigBytes);
  rules.followLink = true;  // a configuration may be a link to one kept elsewhere
  // It names the log and where the reports go, and its save replaces it:
  // one planted by another user would choose both.
  rules.sharedTrust = true;
  SmallFile file = ReadSmallFile(path, rules);
  read.missing = file.fault == ReadFault::Missing;
  if (file.fault == ReadFault::TooLarge) {
    read.problem = "FILE " + path + " IS TOO LARGE FOR A CONFIGURATION";
  } else if (file.fault == ReadFault::Link) {  // its own links are followed
    read.problem = "FILE " + path + " " + DistrustText(Distrust::OthersLink);
  } else if (!file.Read() && !read.missing) {
    read.problem = "FILE " + path + " " + ReadFaultText(file);
  }
  read.text = std::move(file.text);
  return read;
}

std::string LoadConfig(std::string_view configName, CfgSlots& slots) {
  const ConfigFile read = ReadConfigFile(configName);
  if (read.problem.empty()) LoadConfigText(read.text, slots);
  return read.problem;
}

std::string ConfigText(const CfgSlots& slots) {
  std::string data;
  for (int k = 1; k <= kSlotCount; ++k) {
    data += slots[k];
    data += "\r\n";
  }
  return data;
}

bool SaveConfig(std::string_view configName, const CfgSlots& slots,
                const FileOps& ops, int* error) {
  // A configuration that is a link to one kept elsewhere is saved there:
  // replacing the name would put a file in place of the link and leave
  // the one it led to with the old settings.
  return ReplaceFile(RealPath(ConfigFileName(configName)), ConfigText(slots),
                     0666, ops, error);
}

bool CreateConfig(std::string_view configName, const CfgSlots& slots,
                  const FileOps& ops, int* error) {
  return CreateNewFile(ConfigFileName(configName), ConfigText(slots), 0666, ops,
                       error);
}

SlotSave SaveChangedSlots(std::string_view configName, CfgSlots& known,
                          CfgSlots& slots, const FileOps& ops) {
  SlotSave result;
  if (slots == known) return result;
  const std::string path = ConfigFileName(configName);
  bool created = false;
  const int fd = LockConfig(path, &created);
  if (fd == -1) {
    result.problem = errno == EWOULDBLOCK
                         ? "FILE " + path + " IS LOCKED BY ANOTHER PROGRAM"
                         : "FILE " + path + ": " + ErrorText(errno);
    return result;
  }
  CfgSlots disk;
  result.problem = LoadConfig(configName, disk);
  if (result.problem.empty()) {
    const CfgSlots merged = Merged(known, slots, disk, result.replaced);
    int error = 0;
    if (SaveConfig(configName, merged, ops, &error)) {
      result.wrote = true;
      slots = known = merged;
    } else {
      result.problem = "FILE " + path + ": " + ErrorText(error);
    }
  }
  // The empty file made for the lock goes again when nothing was saved.
  if (!result.wrote && created) RemoveName(path, ops);
  if (fd >= 0) ::close(fd);
  if (!result.wrote) result.replaced.clear();
  return result;
}

}  // namespace tmx
