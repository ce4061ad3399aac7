#include "logdata/user_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace tmx {

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir)
    return pw->pw_dir;
  return "";
}

std::string ExpandHome(std::string_view name) {
  if (name == "~" || name.starts_with("~/")) {
    std::string home = HomeDirectory();
    if (!home.empty()) return home.append(name.substr(1));
  }
  return std::string(name);
}

std::string DefaultLogPath() {
  // The XDG rule ignores a relative XDG_DATA_HOME.
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (data != nullptr && data[0] == '/') {
    base = data;
  } else {
    base = HomeDirectory();
    base.append(base.empty() ? "./" : "/");
    base.append(".local/share");
  }
  return base.append("/tmxlog/ACTIVITY.LOG");
}

}  // namespace tmx
