#include "ui/terminal_env.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>

namespace tmx {

namespace {

bool Empty(const char* s) { return s == nullptr || *s == '\0'; }

// "UTF-8", "utf8" and the like, in any case.
bool NamesUtf8(std::string_view name) {
  std::string plain;
  for (char c : name) {
    if (c == '-' || c == '_') continue;
    plain += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return plain.find("utf8") != std::string::npos;
}

}  // namespace

bool TerminalTypeUsable(const char* term) {
  if (Empty(term)) return false;
  std::string_view t = term;
  return t != "dumb" && t != "unknown";
}

TerminalStyle StyleFor(const char* noColor, std::string_view codeset) {
  TerminalStyle style;
  style.ascii = !NamesUtf8(codeset);
  style.noColour = !Empty(noColor);
  return style;
}

std::string EnvironmentCodeset() {
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    std::string codeset = nl_langinfo(CODESET);
    std::setlocale(LC_CTYPE, "C");
    return codeset;
  }
  // The chosen locale is not installed: its name still says what the
  // terminal was set up for.
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(var);
    if (!Empty(value)) return NamesUtf8(value) ? "UTF-8" : value;
  }
  return "ANSI_X3.4-1968";
}

}  // namespace tmx
