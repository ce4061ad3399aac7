#include "logger/sleep_listener.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "logger/log_file.h"
#include "logger/log_record.h"
#include "logger/shell_hooks.h"

namespace tmx::logger {

namespace {

struct Bus {
  sd_bus* bus = nullptr;
  ~Bus() { sd_bus_flush_close_unref(bus); }
};

// PrepareForSleep(true) comes before the sleep, (false) after the resume.
// A record that cannot be written is said on stderr (the service's journal)
// and the listening goes on: the next resume may find room again.
int OnPrepareForSleep(sd_bus_message* m, void* data, sd_bus_error*) {
  const std::string& logPath = *static_cast<const std::string*>(data);
  int sleeping = 0;
  if (sd_bus_message_read(m, "b", &sleeping) < 0 || sleeping) return 0;
  const auto line = SwitchOnLine(std::time(nullptr));
  std::string error = "the clock is outside the years 1980-2079";
  if (!line || !AppendLine(logPath, *line, &error))
    std::fprintf(stderr, "tmxlog: %s\n", error.c_str());
  return 0;
}

bool Fail(std::string* error, const char* what, int r) {
  if (error) *error = std::string(what) + ": " + std::strerror(-r);
  return false;
}

}  // namespace

bool ListenForResumes(const std::string& logPath, std::string* error) {
  Bus b;
  int r = sd_bus_open_system(&b.bus);
  if (r < 0) return Fail(error, "cannot reach the system bus", r);
  // The sender is logind's name: the bus passes on only what its owner
  // sends.
  r = sd_bus_match_signal(
      b.bus, nullptr, "org.freedesktop.login1", "/org/freedesktop/login1",
      "org.freedesktop.login1.Manager", "PrepareForSleep", OnPrepareForSleep,
      const_cast<std::string*>(&logPath));
  if (r < 0) return Fail(error, "cannot listen on the system bus", r);
  const std::int64_t boot = ReadBootTime();
  if (boot >= 0 && LogBootSwitchOn(logPath, static_cast<std::time_t>(boot),
                                   error) == BootSwitchOn::Failed)
    return false;
  for (;;) {
    r = sd_bus_process(b.bus, nullptr);
    if (r < 0) return Fail(error, "the system bus failed", r);
    if (r > 0) continue;
    r = sd_bus_wait(b.bus, UINT64_MAX);
    if (r < 0 && r != -EINTR) return Fail(error, "the system bus failed", r);
  }
}

}  // namespace tmx::logger
