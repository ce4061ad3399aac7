#include "logger/sleep_listener.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "logger/log_file.h"
#include "logger/log_record.h"
#include "logger/shell_hooks.h"
#include "logger/switch_on_match.h"

namespace tmx::logger {

namespace {

// How far back of the sleep the snapshot reaches: as far as the journal's
// span of a resume reaches back of the resume, and an hour more for a clock
// turned back meanwhile.
constexpr std::int64_t kSnapshotReachSeconds = kResumeLagSeconds + 3600;

struct Bus {
  sd_bus* bus = nullptr;
  ~Bus() { sd_bus_flush_close_unref(bus); }
};

// What the listener keeps from one signal to the next.
struct Listening {
  std::string logPath;
  SleepSnapshot sleep;  // taken at PrepareForSleep(true)
};

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The stamp keys of the switch-ons in the last kBootLookBytes of the open
// log, from its last line back to the first stamped before `since`.
std::vector<std::int64_t> RecentSwitchOns(int fd, std::int64_t since) {
  std::vector<std::int64_t> keys;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return keys;
  const std::int64_t from =
      std::max<std::int64_t>(0, st.st_size - kBootLookBytes);
  std::string bytes;
  if (!ReadAt(fd, from, static_cast<std::size_t>(st.st_size - from), bytes))
    return keys;
  std::size_t end = bytes.size();
  while (end > 0) {
    std::size_t begin = end;
    while (begin > 0 && !IsLineEnd(bytes[begin - 1])) --begin;
    if (begin == 0 && from > 0) break;  // the end of a line that began before
    const std::string_view line(bytes.data() + begin, end - begin);
    end = begin == 0 ? 0 : begin - 1;
    const std::int64_t key = LineStampKey(line);
    if (key < 0) continue;
    if (key < since) break;
    if (IsSwitchOnLine(line)) keys.push_back(key);
  }
  return keys;
}

// True when the locked log holds more switch-ons in the journal's span of
// the resume at `at` than it did at the sleep.
bool ImportedSinceTheSleep(int fd, std::time_t at, const SleepSnapshot& before) {
  const std::vector<std::int64_t> span = SpanStampKeys(ListenerResumeSpan(at));
  if (span.empty()) return false;
  const auto inSpan = [&](std::int64_t key) {
    return std::find(span.begin(), span.end(), key) != span.end();
  };
  const std::vector<std::int64_t> now =
      RecentSwitchOns(fd, *std::min_element(span.begin(), span.end()));
  return std::count_if(now.begin(), now.end(), inSpan) >
         std::count_if(before.keys.begin(), before.keys.end(), inSpan);
}

// PrepareForSleep(true) comes before the sleep, (false) after the resume.
// A record that cannot be written is said on stderr (the service's journal)
// and the listening goes on: the next resume may find room again.
int OnPrepareForSleep(sd_bus_message* m, void* data, sd_bus_error*) {
  Listening& listening = *static_cast<Listening*>(data);
  int sleeping = 0;
  if (sd_bus_message_read(m, "b", &sleeping) < 0) return 0;
  const std::time_t now = std::time(nullptr);
  if (sleeping) {
    listening.sleep = SnapshotAtSleep(listening.logPath, now);
    return 0;
  }
  std::string error;
  if (LogResumeSwitchOn(listening.logPath, now, listening.sleep, &error) ==
      ResumeSwitchOn::Failed)
    std::fprintf(stderr, "tmxlog: %s\n", error.c_str());
  listening.sleep = {};
  return 0;
}

bool Fail(std::string* error, const char* what, int r) {
  if (error) *error = std::string(what) + ": " + std::strerror(-r);
  return false;
}

}  // namespace

SleepSnapshot SnapshotAtSleep(const std::string& logPath, std::time_t at) {
  SleepSnapshot snapshot;
  snapshot.taken = true;
  const int fd =
      ::open(logPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return snapshot;  // no log yet: nothing in it before the sleep
  snapshot.keys = RecentSwitchOns(fd, StampKey(at - kSnapshotReachSeconds));
  ::close(fd);
  return snapshot;
}

ResumeSwitchOn LogResumeSwitchOn(const std::string& logPath, std::time_t at,
                                 const SleepSnapshot& before,
                                 std::string* error) {
  const auto line = SwitchOnLine(at);
  if (!line) {
    if (error) *error = "the clock is outside the years 1980-2079";
    return ResumeSwitchOn::Failed;
  }
  const int fd = OpenLocked(logPath, true, error);
  if (fd < 0) return ResumeSwitchOn::Failed;
  if (before.taken && ImportedSinceTheSleep(fd, at, before)) {
    ::close(fd);
    return ResumeSwitchOn::AlreadyLogged;
  }
  bool ok = AppendWhole(fd, *line);
  if (!ok && error) *error = logPath + ": " + std::strerror(errno);
  if (::close(fd) != 0 && ok) {
    ok = false;
    if (error) *error = logPath + ": " + std::strerror(errno);
  }
  return ok ? ResumeSwitchOn::Appended : ResumeSwitchOn::Failed;
}

bool ListenForResumes(const std::string& logPath, std::string* error) {
  Listening listening{logPath, {}};
  Bus b;
  int r = sd_bus_open_system(&b.bus);
  if (r < 0) return Fail(error, "cannot reach the system bus", r);
  // The sender is logind's name: the bus passes on only what its owner
  // sends.
  r = sd_bus_match_signal(b.bus, nullptr, "org.freedesktop.login1",
                          "/org/freedesktop/login1",
                          "org.freedesktop.login1.Manager", "PrepareForSleep",
                          OnPrepareForSleep, &listening);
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
