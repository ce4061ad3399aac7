// Helpers for the logger's tests: a fixed time zone, and the log read back
// through tmxreport's own reader.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "logdata/log_reader.h"
#include "logger/import.h"

namespace tmx::logger::test {

// Records carry local time; tests pin the zone so their epochs have known
// wall-clock times. A POSIX rule, so no zone database is needed.
inline void SetTimeZone(const char* tz) {
  ::setenv("TZ", tz, 1);
  ::tzset();
}

struct ReadBack {
  RecordKind kind;
  std::string date, time, command;
  std::int32_t elapsed;
};

// Every record of the file as tmxreport's LogReader sees it.
inline std::vector<ReadBack> ReadLog(const std::string& path) {
  std::vector<ReadBack> out;
  LogReader reader;
  reader.OpenLog(path);
  while (!reader.LogAtEnd()) {
    const LogRecord r = reader.ReadLogRecord();
    out.push_back({KindOf(r), std::string(r.dateText), std::string(TimeText(r)),
                   std::string(CommandText(r)), ElapsedSeconds(r)});
  }
  reader.CloseLog();
  return out;
}

// Entries as the import reads them back: in time order, each a copy.
struct Entry {
  std::time_t start;
  std::int64_t elapsed;
  bool switchOn;
  std::string command;
};

inline std::vector<Entry> EntriesOf(ParsedEntries& parsed) {
  std::vector<Entry> out;
  EntryReader reader(parsed);
  ImportEntry e;
  while (reader.Next(e))
    out.push_back({e.start, e.elapsed, e.switchOn, std::string(e.command)});
  return out;
}

// Children of a test: killed and reaped if the test stops early, so a
// failing test never leaves a process behind holding a lock.
struct Children {
  std::vector<pid_t> pids;
  ~Children() {
    for (pid_t pid : pids) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  // Starts body in a child, which ends with its result as exit status and
  // is stopped by an alarm should it ever wait forever.
  template <typename Body>
  pid_t Start(Body body, const std::vector<int>& closeFds = {}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      for (int fd : closeFds) ::close(fd);
      ::alarm(60);
      _exit(body() ? 0 : 1);
    }
    pids.push_back(pid);
    return pid;
  }
  // Waits for one child; true when it ended with status 0.
  bool Wait(pid_t pid) {
    int status = 0;
    const bool waited = ::waitpid(pid, &status, 0) == pid;
    pids.erase(std::find(pids.begin(), pids.end(), pid));
    return waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

}  // namespace tmx::logger::test
