// The switch-ons of a PC that sleeps: `tmxlog listen`, run by the user's
// service at login, logs the boot's switch-on and then one each time the PC
// comes back from suspend or hibernation, which logind announces on the
// system bus (PrepareForSleep with false).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace tmx::logger {

// Logs the boot's switch-on (as `tmxlog on --boot` does) once it listens,
// then a switch-on stamped with the time of each resume, until the bus
// goes away or fails. Only logind's own signal counts: a message of the
// same form from another sender is passed over. A resume that cannot be
// logged is said on stderr, and the listening goes on. The bus is the
// system bus (or DBUS_SYSTEM_BUS_ADDRESS). Returns only on failure, with
// one line in *error.
bool ListenForResumes(const std::string& logPath, std::string* error);

// The switch-ons that the log's last kBootLookBytes hold as the PC goes to
// sleep, from the earliest a record of the resume could be stamped with on
// (an hour earlier still, for a clock turned back at the end of summer
// time).
struct SleepSnapshot {
  bool taken = false;
  std::vector<std::int64_t> keys;  // their stamp keys (log_record.h)
};
SleepSnapshot SnapshotAtSleep(const std::string& logPath, std::time_t at);

enum class ResumeSwitchOn { Appended, AlreadyLogged, Failed };

// Appends the switch-on of the resume at `at` unless, under the log's lock,
// the log has a switch-on more within the journal's span of this resume
// (ListenerResumeSpan, switch_on_match.h) than it had at the sleep: the
// journal's record of this very resume, imported before the listener wrote
// its own. Records from before the sleep (the boot's, an earlier resume's)
// never stand for it, so two resumes a minute apart stay two. Without a
// snapshot it appends. Failed with one line in *error.
ResumeSwitchOn LogResumeSwitchOn(const std::string& logPath, std::time_t at,
                                 const SleepSnapshot& before,
                                 std::string* error);

}  // namespace tmx::logger
