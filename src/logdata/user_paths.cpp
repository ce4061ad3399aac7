#include "logdata/user_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace tmx {

namespace {

bool Absolute(const char* path) { return path != nullptr && path[0] == '/'; }

}  // namespace

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (Absolute(home)) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && Absolute(pw->pw_dir))
    return pw->pw_dir;
  return "";
}

std::string NoHomeReason() {
  const char* home = std::getenv("HOME");
  const std::string uid = std::to_string(::getuid());
  const passwd* pw = ::getpwuid(::getuid());
  return std::string(home == nullptr || *home == '\0'
                         ? "HOME is not set"
                         : "HOME is not an absolute path") +
         (pw == nullptr ? " and user id " + uid + " has no passwd entry"
                        : " and the passwd entry of user id " + uid +
                              " names no absolute home directory");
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
  if (Absolute(data)) {
    base = data;
  } else {
    base = HomeDirectory();
    if (base.empty()) return "";
    base.append("/.local/share");
  }
  return base.append("/tmxlog/ACTIVITY.LOG");
}

}  // namespace tmx
