// The user's systemd service that keeps the switch-ons of a PC that sleeps:
// `tmxlog install-service` writes a unit that runs `tmxlog listen` in the
// user's service manager from login on, and enables it; `tmxlog
// remove-service` takes it away again. Neither needs root.
#pragma once

#include <string>

namespace tmx::logger {

inline constexpr const char* kServiceName = "tmxlog-switch-on.service";
// The unit's first line: only a file that begins with it is removed.
inline constexpr const char* kServiceMark =
    "# Made by tmxlog install-service; tmxlog remove-service removes it.";

// $XDG_CONFIG_HOME/systemd/user, or ~/.config/systemd/user.
std::string UserUnitDirectory();

// The unit running `tmxlogPath listen --log logPath` (both absolute),
// quoted for systemd.
std::string ServiceUnitText(const std::string& tmxlogPath,
                            const std::string& logPath);

// Writes the unit (safely replacing one there) and the link in
// default.target.wants that starts it at login, then has `systemctl --user`
// load and (re)start it; *started is false when that could not be done now
// (no user service manager running: it starts at the next login). False,
// with one line in *error, when the files cannot be written.
bool InstallService(const std::string& tmxlogPath, const std::string& logPath,
                    bool* started, std::string* error);

// Stops the service, removes its link and the unit (only one this program
// made), and has the service manager forget it. False, with one line in
// *error, when there is no such unit or it was not made here.
bool RemoveService(std::string* error);

}  // namespace tmx::logger
