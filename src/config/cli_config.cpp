#include "config/cli_config.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "files/small_file.h"

namespace tmx {

namespace {

int LineCount(std::string_view text) {
  int lines = 0;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find_first_of("\r\n", i);
    ++lines;
    if (end == std::string_view::npos) break;
    i = end + 1;
    if (text[end] == '\r' && i < text.size() && text[i] == '\n') ++i;
  }
  return lines;
}

// The bytes of a file the configuration reader has just accepted (a regular
// file of bounded size); "" when it cannot be read again.
std::string ReadAgain(const std::string& path) {
  SmallFileRules rules;
  rules.most = static_cast<std::size_t>(kMaxConfigBytes);
  rules.followLink = true;
  return ReadSmallFile(path, rules).text;
}

}  // namespace

bool LoadCliConfig(const std::string& configName, CfgSlots& slots,
                   std::string& error) {
  const std::string path = ConfigFileName(configName);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
    error = "configuration " + path + ": " + std::strerror(ENOENT);
    return false;
  }
  // The program's own reader, with its own words for what it refuses.
  error = LoadConfig(configName, slots);
  if (!error.empty()) return false;
  const std::string text = ReadAgain(path);
  const std::string_view data =
      std::string_view(text).substr(0, text.find('\x1A'));
  if (data.find('\0') != std::string_view::npos) {
    error =
        "configuration " + path + ": not a configuration file (binary data)";
    return false;
  }
  if (LineCount(data) > kSlotCount) {
    error = "configuration " + path + ": not a configuration file (more than " +
            std::to_string(kSlotCount) + " lines)";
    return false;
  }
  return true;
}

}  // namespace tmx
