/*
 * Installs and removes a systemd user unit that runs the listen command of tmxlog. Installing
 * writes the unit text, enables it by a link in default.target.wants and has systemctl reload and
 * restart; removing stops the service and takes the files away, once the unit's first line shows
 * the mark that ServiceUnitText puts there. The files decide success, while systemctl's result is
 * only passed on as started or ignored.
 */
#include "logger/user_service.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "files/file_ops.h"
#include "files/safe_file.h"
#include "files/small_file.h"
#include "logdata/user_paths.h"
#include "logger/log_file.h"

// POSIX leaves this declaration to the program; posix_spawnp needs it to hand on this process's
// environment, through which systemctl --user finds the user's manager.
extern char** environ;

namespace tmx::logger {

namespace {

// One word of a unit's command line: in double quotes, with the
// characters systemd reads specially escaped.
std::string UnitQuote(const std::string& s) {
  // The path /a$b"c becomes "/a$$b\"c", which systemd reads back as the single characters.
  std::string out = "\"";
  for (const char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '%' || c == '$') out += c;  // %% and $$ stand for themselves
    out += c;
  }
  return out + "\"";
}

// `systemctl --user VERB SERVICE...`, quietly; true when it succeeded.
bool Systemctl(const char* verb, bool withService) {
  // Without a service the fourth entry is already null and ends the list there.
  const char* argv[] = {"systemctl", "--user", verb,
                        withService ? kServiceName : nullptr, nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                     fd == 0 ? O_RDONLY : O_WRONLY, 0);
  pid_t pid = -1;
  const int r = posix_spawnp(&pid, "systemctl", &actions, nullptr,
                             const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, and then there is no child to wait for.
  if (r != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string WantsLink() {
  return UserUnitDirectory() + "/default.target.wants/" + kServiceName;
}

bool IsLink(const std::string& path) {
  struct stat st {};
  // lstat looks at the link itself, so one whose target is gone still counts.
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

std::string UserUnitDirectory() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const std::string config = xdg != nullptr && xdg[0] == '/'
                                 ? std::string(xdg)
                                 : tmx::HomeDirectory() + "/.config";
  return config + "/systemd/user";
}

std::string ServiceUnitText(const std::string& tmxlogPath,
                            const std::string& logPath) {
  return std::string(kServiceMark) +
         "\n[Unit]\n"
         "Description=tmxlog: a switch-on in the activity log at each boot "
         "and resume\n\n"
         "[Service]\n"
         "ExecStart=" +
         UnitQuote(tmxlogPath) + " listen --log " + UnitQuote(logPath) +
         "\nRestart=on-failure\nRestartSec=10\n\n"
         "[Install]\nWantedBy=default.target\n";
}

bool InstallService(const std::string& tmxlogPath, const std::string& logPath,
                    bool* started, std::string* error) {
  *started = false;
  // UnitQuote leaves line ends alone, and one would end the ExecStart setting early.
  if ((tmxlogPath + logPath).find('\n') != std::string::npos) {
    if (error) *error = "a path with a line end cannot go into a unit";
    return false;
  }
  const std::string unit = UserUnitDirectory() + "/" + kServiceName;
  const std::string link = WantsLink();
  // The link lies one directory below the unit, so making its parents makes the unit's directory
  // too.
  if (!MakeParentDirectories(link, error)) return false;
  int e = 0;
  if (!tmx::ReplaceFile(unit, ServiceUnitText(tmxlogPath, logPath), 0644, {},
                        &e)) {
    if (error) *error = unit + ": " + std::strerror(e);
    return false;
  }
  // symlink fails on an existing name, so an old link goes first; anything that is not a link
  // stays and makes the install fail.
  if (IsLink(link)) tmx::RemoveName(link);
  if (::symlink(unit.c_str(), link.c_str()) != 0) {
    if (error) *error = link + ": " + std::strerror(errno);
    return false;
  }
  *started = Systemctl("daemon-reload", false) && Systemctl("restart", true);
  return true;
}

bool RemoveService(std::string* error) {
  const std::string unit = UserUnitDirectory() + "/" + kServiceName;
  tmx::SmallFileRules rules;
  rules.followLink = true;  // the unit may be a link to one kept elsewhere
  rules.most = 1 << 20;
  const tmx::SmallFile file = tmx::ReadSmallFile(unit, rules);
  const std::string first = file.text.substr(0, file.text.find('\n'));
  if (file.text.empty()) {
    if (error) *error = unit + ": no such service installed";
    return false;
  }
  if (first != kServiceMark) {
    if (error)
      *error = unit + ": not made by tmxlog install-service; left as it is";
    return false;
  }
  // Stopped while the unit file is still in place; the result is ignored, as the service may not
  // be running.
  Systemctl("stop", true);
  const std::string link = WantsLink();
  if (IsLink(link)) tmx::RemoveName(link);
  int e = 0;
  if (!tmx::RemoveName(unit, {}, &e)) {
    if (error) *error = unit + ": " + std::strerror(e);
    return false;
  }
  Systemctl("daemon-reload", false);
  return true;
}

}  // namespace tmx::logger
