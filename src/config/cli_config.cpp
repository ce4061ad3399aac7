/*
 * Reads a configuration once and checks that its bytes can be slot lines before filling the
 * caller's slots, so a refusal returns ahead of LoadConfigText, which would silently drop the
 * surplus lines.
 */
#include "config/cli_config.h"

#include <cerrno>
#include <string_view>

#include "files/file_ops.h"

namespace tmx {

namespace {

// Splits lines as LoadConfigText does, CR LF counting once; a final line end opens no further
// line: "A\r\n\r\nB" gives 3, "A\r\n" gives 1.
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

// Why bytes the reader accepted are no configuration; "" when they are one.
std::string NotAConfiguration(std::string_view text) {
  // Bytes after the first Ctrl-Z are never loaded, so they are not judged either; without one,
  // substr keeps the whole text.
  const std::string_view data = text.substr(0, text.find('\x1A'));
  if (data.find('\0') != std::string_view::npos) return "BINARY DATA";
  if (LineCount(data) > kSlotCount)
    return "MORE THAN " + std::to_string(kSlotCount) + " LINES";
  return "";
}

}  // namespace

Status LoadCliConfig(const std::string& configName, CfgSlots& slots) {
  const std::string file = "FILE " + ConfigFileName(configName);
  const ConfigFile read = ReadConfigFile(configName);
  if (read.missing)
    return Failed(Failure::Config, file + " CANNOT BE READ: " + ErrorText(ENOENT));
  if (!read.problem.empty()) return Failed(Failure::Config, read.problem);
  const std::string why = NotAConfiguration(read.text);
  if (!why.empty())
    return Failed(Failure::Config,
                  file + " IS NOT A CONFIGURATION FILE (" + why + ")");
  LoadConfigText(read.text, slots);
  return {};
}

}  // namespace tmx
