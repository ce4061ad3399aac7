// The resume listener on a bus of its own (a dbus-daemon started by the
// test, named as the system bus), with a stand-in for logind that owns
// logind's name and sends its PrepareForSleep signal.
#include "logger/sleep_listener.h"

#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "logger/log_record.h"
#include "logger/logger_test_support.h"
#include "support/test_support.h"

namespace tmx::logger {
namespace {

using tmx::test::ReadFile;
using tmx::test::TempDir;

struct Daemon {
  std::string address;
  pid_t pid = -1;
  ~Daemon() {
    if (pid > 0) ::kill(pid, SIGTERM);
  }
};

bool StartDaemon(Daemon& d) {
  FILE* p = ::popen(
      "dbus-daemon --session --fork --print-address=1 --print-pid=1 "
      "2>/dev/null",
      "r");
  if (p == nullptr) return false;
  char address[512] = {}, pid[32] = {};
  const bool ok = std::fgets(address, sizeof address, p) != nullptr &&
                  std::fgets(pid, sizeof pid, p) != nullptr;
  ::pclose(p);
  if (!ok) return false;
  d.address = address;
  d.address.pop_back();  // the line end
  d.pid = static_cast<pid_t>(std::atol(pid));
  return d.pid > 0;
}

sd_bus* Connect(const std::string& address) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return nullptr;
  if (sd_bus_set_address(bus, address.c_str()) < 0 ||
      sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0) {
    sd_bus_unref(bus);
    return nullptr;
  }
  return bus;
}

void Emit(sd_bus* bus, bool sleeping) {
  ASSERT_GE(sd_bus_emit_signal(bus, "/org/freedesktop/login1",
                               "org.freedesktop.login1.Manager",
                               "PrepareForSleep", "b", int{sleeping}),
            0);
  ASSERT_GE(sd_bus_flush(bus), 0);
}

std::size_t Lines(const std::string& log) { return test::ReadLog(log).size(); }

bool WaitForLines(const std::string& log, std::size_t n) {
  for (int i = 0; i < 200; ++i) {
    if (Lines(log) >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

TEST(LoggerSleepListenerTest, ASwitchOnAtEachResumeThatLogindAnnounces) {
  if (std::system("command -v dbus-daemon >/dev/null") != 0)
    GTEST_SKIP() << "dbus-daemon is not installed";
  TempDir dir;
  Daemon daemon;
  ASSERT_TRUE(StartDaemon(daemon));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", daemon.address.c_str(), 1);
    std::string error;
    ListenForResumes("LOG", &error);
    std::FILE* f = std::fopen("listener.err", "w");
    if (f) std::fputs(error.c_str(), f), std::fclose(f);
    ::_exit(1);
  }
  // The boot's switch-on comes once the listener listens.
  ASSERT_TRUE(WaitForLines("LOG", 1));
  std::string before = ReadFile("LOG");

  // Another program sends the same signal: it is not logind's.
  sd_bus* other = Connect(daemon.address);
  ASSERT_NE(other, nullptr);
  Emit(other, false);
  // logind goes to sleep (nothing), and comes back (a switch-on).
  sd_bus* logind = Connect(daemon.address);
  ASSERT_NE(logind, nullptr);
  ASSERT_GE(sd_bus_request_name(logind, "org.freedesktop.login1", 0), 0);
  const std::time_t resumed = std::time(nullptr);
  Emit(logind, true);
  Emit(logind, false);
  ASSERT_TRUE(WaitForLines("LOG", 2)) << ReadFile("LOG");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto got = test::ReadLog("LOG");
  ASSERT_EQ(got.size(), 2u) << ReadFile("LOG");
  EXPECT_EQ(got[1].kind, RecordKind::SwitchOn);
  // Stamped with the minute of the resume (which may have turned since).
  const std::string stamp = got[1].date + got[1].time;
  EXPECT_TRUE(stamp == SwitchOnLine(resumed)->substr(0, 10) ||
              stamp == SwitchOnLine(std::time(nullptr))->substr(0, 10))
      << stamp;
  sd_bus_flush_close_unref(other);
  sd_bus_flush_close_unref(logind);

  // The bus goes away: the listener ends with one line.
  ::kill(daemon.pid, SIGTERM);
  daemon.pid = -1;
  int status = 0;
  for (int i = 0; i < 200 && ::waitpid(child, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  if (::waitpid(child, &status, WNOHANG) == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    FAIL() << "the listener went on without its bus";
  }
  const std::string error = ReadFile("listener.err");
  EXPECT_EQ(error.rfind("the system bus failed", 0), 0u) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace tmx::logger
