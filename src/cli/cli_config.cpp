/*
 * Reads a configuration file whole, checks it and hands its text to LoadConfigText. The slots are
 * filled only after the checks on file kind, size, bytes and line count have passed, so a refusal
 * leaves them as they were. Each refusal returns false with one line in `error` naming the path.
 */
#include "cli/cli_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tmx {

namespace {

// 650 lines of far more than the 40 characters a form makes.
constexpr off_t kMaxConfigBytes = 1 << 20;

// CR, LF and CR LF each end one line, and an end with nothing after it starts no further line:
// "a\r\nb" and "a\n\n" both give 2, empty text 0.
int LineCount(const std::string& text) {
  int lines = 0;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find_first_of("\r\n", i);
    ++lines;
    if (end == std::string::npos) break;
    i = end + 1;
    if (text[end] == '\r' && i < text.size() && text[i] == '\n') ++i;
  }
  return lines;
}

}  // namespace

bool LoadCliConfig(const std::string& configName, CfgSlots& slots,
                   std::string& error) {
  const std::string path = ConfigFileName(configName);
  // Non-blocking, so a FIFO in its place cannot hold the mode up.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "configuration " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = "configuration " + path + ": not a regular file";
    return false;
  }
  if (st.st_size > kMaxConfigBytes) {
    ::close(fd);
    error = "configuration " + path + ": not a configuration file (too large)";
    return false;
  }
  std::string text(static_cast<size_t>(st.st_size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::read(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The message is built before the close, which may change errno.
      error = "configuration " + path + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    // The file shrank after fstat. The resize below drops the unfilled zero bytes, which would
    // otherwise be taken for binary data.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  text.resize(done);
  std::string data = text.substr(0, text.find('\x1A'));
  if (data.find('\0') != std::string::npos) {
    error = "configuration " + path + ": not a configuration file (binary data)";
    return false;
  }
  if (LineCount(data) > kSlotCount) {
    error = "configuration " + path + ": not a configuration file (more than " +
            std::to_string(kSlotCount) + " lines)";
    return false;
  }
  LoadConfigText(text, slots);
  return true;
}

}  // namespace tmx
