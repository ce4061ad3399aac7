/*
 * Turns the slots into a text file and back, where a line's position alone says which slot it
 * belongs to. LoadConfig checks the file and reads it whole before LoadConfigText touches a slot,
 * so a failed read leaves the slots as they were and returns the reason. For writing, ConfigText
 * builds the full text, which then either replaces the file or goes into a new one.
 */
#include "app/config_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "files/file_ops.h"
#include "files/safe_file.h"

namespace tmx {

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
    // CR LF is one line end: in "A\r\nB" the LF is skipped here, so B lands in slot 2; otherwise
    // an empty line would take slot 2 and push B to slot 3.
    if (end < text.size() && text[end] == '\r' && i < text.size() &&
        text[i] == '\n') {
      ++i;
    }
  }
}

std::string LoadConfig(std::string_view configName, CfgSlots& slots) {
  const std::string path = ConfigFileName(configName);
  const std::string file = "FILE " + path;
  // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO, which the S_ISREG
  // test then refuses.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return "";  // the first run under this name
    return file + " CANNOT BE READ: " + ErrorText(errno);
  }
  struct stat st {};
  std::string problem;
  std::string text;
  if (::fstat(fd, &st) != 0) {
    problem = file + " CANNOT BE READ: " + ErrorText(errno);
  } else if (!S_ISREG(st.st_mode)) {
    problem = file + " IS NOT A REGULAR FILE";
  } else if (st.st_size > kMaxConfigBytes) {
    problem = file + " IS TOO LARGE FOR A CONFIGURATION";
  } else {
    // Up to one byte past the limit, in case the file grew since fstat.
    const std::size_t most = static_cast<std::size_t>(kMaxConfigBytes) + 1;
    // The extra byte leaves room for the read that returns 0, so a file of unchanged size needs no
    // second resize. It also makes the buffer at least 1 byte, so the doubling below always grows
    // it.
    text.resize(std::min(most, static_cast<std::size_t>(st.st_size) + 1));
    std::size_t have = 0;
    for (;;) {
      if (have == text.size()) {
        if (have == most) break;
        text.resize(std::min(most, have * 2));
      }
      ssize_t n = ::read(fd, text.data() + have, text.size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        problem = file + " CANNOT BE READ: " + ErrorText(errno);
        break;
      }
      if (n == 0) break;
      have += static_cast<std::size_t>(n);
    }
    if (problem.empty() && have > static_cast<std::size_t>(kMaxConfigBytes)) {
      problem = file + " IS TOO LARGE FOR A CONFIGURATION";
    }
    // Cuts off the unfilled end of the buffer, whose zero bytes would otherwise be taken as slot
    // text.
    text.resize(have);
  }
  ::close(fd);
  if (problem.empty()) LoadConfigText(text, slots);
  return problem;
}

std::string ConfigText(const CfgSlots& slots) {
  std::string data;
  for (int k = 1; k <= kSlotCount; ++k) {
    // A slot must hold no CR, LF or Ctrl-Z: a line end inside it would shift the slots after it on
    // the next load.
    data += slots[k];
    data += "\r\n";
  }
  return data;
}

bool SaveConfig(std::string_view configName, const CfgSlots& slots,
                const FileOps& ops, int* error) {
  return ReplaceFile(ConfigFileName(configName), ConfigText(slots), 0666, ops,
                     error);
}

bool CreateConfig(std::string_view configName, const CfgSlots& slots,
                  const FileOps& ops, int* error) {
  return CreateNewFile(ConfigFileName(configName), ConfigText(slots), 0666,
                       ops, error);
}

}  // namespace tmx
