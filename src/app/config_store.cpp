#include "app/config_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <vector>

namespace tmx {

namespace {

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The mode a new file would get, so a replaced file keeps looking the same.
mode_t ModeFor(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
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

void LoadConfig(std::string_view configName, CfgSlots& slots) {
  std::ifstream in(ConfigFileName(configName), std::ios::binary);
  if (!in) return;
  std::string text((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  LoadConfigText(text, slots);
}

bool SaveConfig(std::string_view configName, const CfgSlots& slots) {
  std::string path = ConfigFileName(configName);
  std::string data;
  for (int k = 1; k <= kSlotCount; ++k) {
    data += slots[k];
    data += "\r\n";
  }
  std::string tmpl = path + ".tmp-XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, ModeFor(path)) == 0 && WriteAll(fd, data) &&
            ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(name.data(), path.c_str()) == 0;
  if (!ok) ::unlink(name.data());
  return ok;
}

}  // namespace tmx
