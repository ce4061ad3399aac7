// The switch-ons of a PC that sleeps: `tmxlog listen`, run by the user's
// service at login, logs the boot's switch-on and then one each time the PC
// comes back from suspend or hibernation, which logind announces on the
// system bus (PrepareForSleep with false).
#pragma once

#include <string>

namespace tmx::logger {

// Logs the boot's switch-on (as `tmxlog on --boot` does) once it listens,
// then a switch-on stamped with the time of each resume, until the bus
// goes away or fails. Only logind's own signal counts: a message of the
// same form from another sender is passed over. A resume that cannot be
// logged is said on stderr, and the listening goes on. The bus is the
// system bus (or DBUS_SYSTEM_BUS_ADDRESS). Returns only on failure, with
// one line in *error.
bool ListenForResumes(const std::string& logPath, std::string* error);

}  // namespace tmx::logger
