// tmxlog: writes the activity log that tmxreport reads.
#include <unistd.h>

#include <charconv>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "logdata/user_paths.h"
#include "logger/import.h"
#include "logger/import_acct.h"
#include "logger/import_wtmp.h"
#include "logger/import_zsh.h"
#include "logger/log_file.h"
#include "logger/log_record.h"
#include "logger/shell_hooks.h"

namespace {

using namespace tmx::logger;

constexpr const char* kUsage =
    "usage: tmxlog on [--boot] [--log FILE]\n"
    "       tmxlog run --start EPOCH --elapsed SECONDS [--log FILE] -- COMMAND...\n"
    "       tmxlog init bash|zsh [--log FILE]\n"
    "       tmxlog import zsh-history FILE [--log FILE]\n"
    "       tmxlog import acct FILE [--log FILE]\n"
    "       tmxlog import wtmp [FILE] [--log FILE]\n"
    "The log is $XDG_DATA_HOME/tmxlog/ACTIVITY.LOG (~/.local/share when unset)\n"
    "unless --log names another.\n";

int Usage(const char* problem) {
  if (problem != nullptr) std::fprintf(stderr, "tmxlog: %s\n", problem);
  std::fputs(kUsage, stderr);
  return 2;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "tmxlog: %s\n", message.c_str());
  return 1;
}

bool ParseInt(std::string_view s, long long& value) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

// What follows the command word.
struct Args {
  std::string log;  // empty: the default log
  bool boot = false;
  bool haveStart = false, haveElapsed = false;
  long long start = 0, elapsed = 0;
  std::vector<std::string> words;    // operands before "--"
  std::vector<std::string> command;  // after "--"
};

const char* ParseArgs(int argc, char** argv, int from, Args& a) {
  for (int i = from; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--") {
      a.command.assign(argv + i + 1, argv + argc);
      return nullptr;
    } else if (arg == "--log") {
      if (!hasValue || *argv[i + 1] == '\0') return "--log needs a file name";
      a.log = argv[++i];
    } else if (arg == "--boot") {
      a.boot = true;
    } else if (arg == "--start") {
      if (!hasValue || !ParseInt(argv[++i], a.start))
        return "--start needs whole seconds since 1970";
      a.haveStart = true;
    } else if (arg == "--elapsed") {
      if (!hasValue || !ParseInt(argv[++i], a.elapsed))
        return "--elapsed needs whole seconds";
      a.haveElapsed = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return "unknown option";
    } else {
      a.words.emplace_back(arg);
    }
  }
  return nullptr;
}

// The log to write; the default one's directory is made when missing.
bool ResolveLog(Args& a, std::string& error) {
  if (!a.log.empty()) return true;
  a.log = tmx::DefaultLogPath();
  return MakeParentDirectories(a.log, &error);
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + path;
}

std::string SelfPath() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "tmxlog";
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

int On(Args& a) {
  if (!a.words.empty() || !a.command.empty()) return Usage("on takes no operands");
  std::string error;
  if (!ResolveLog(a, error)) return Fail(error);
  if (a.boot) {
    const std::int64_t boot = ReadBootTime();
    if (boot < 0) return Fail("no boot time in /proc/stat");
    return LogBootSwitchOn(a.log, static_cast<std::time_t>(boot), &error) ==
                   BootSwitchOn::Failed
               ? Fail(error)
               : 0;
  }
  const auto line = SwitchOnLine(std::time(nullptr));
  if (!line) return Fail("the clock is outside the years 1980-2079");
  return AppendLine(a.log, *line, &error) ? 0 : Fail(error);
}

int Run(Args& a) {
  if (!a.haveStart || !a.haveElapsed) return Usage("run needs --start and --elapsed");
  if (!a.words.empty()) return Usage("the command goes after --");
  std::string command;
  for (const std::string& w : a.command) command += (command.empty() ? "" : " ") + w;
  const auto line = RunRecordLine(static_cast<std::time_t>(a.start), a.elapsed, command);
  if (!line) {
    if (CommandText(command).empty()) return 0;  // nothing was run
    return Fail("the start time is outside the years 1980-2079");
  }
  std::string error;
  if (!ResolveLog(a, error)) return Fail(error);
  return AppendLine(a.log, *line, &error) ? 0 : Fail(error);
}

int Init(Args& a) {
  if (a.words.size() != 1) return Usage("init needs bash or zsh");
  const auto shell = ShellByName(a.words[0]);
  if (!shell) return Usage("init knows bash and zsh");
  std::fputs(InitSnippet(*shell, SelfPath(), a.log.empty() ? "" : AbsolutePath(a.log))
                 .c_str(),
             stdout);
  return 0;
}

int Import(Args& a) {
  if (a.words.empty()) return Usage("import needs zsh-history, acct or wtmp");
  const std::string& kind = a.words[0];
  std::string file;
  if (a.words.size() == 2) {
    file = a.words[1];
  } else if (kind == "wtmp" && a.words.size() == 1) {
    file = "/var/log/wtmp";
  } else {
    return Usage("import needs one file");
  }
  ParsedEntries (*parse)(std::string_view) = nullptr;
  const char* what = "lines";
  if (kind == "zsh-history") {
    parse = ParseZshHistory;
  } else if (kind == "acct") {
    parse = ParseAcct, what = "records";
  } else if (kind == "wtmp") {
    parse = ParseWtmpBoots, what = "records";
  } else {
    return Usage("import knows zsh-history, acct and wtmp");
  }
  std::string bytes;
  if (!ReadWholeFile(file, bytes)) return Fail("cannot read " + file);
  ParsedEntries parsed = parse(bytes);
  std::string error;
  if (!ResolveLog(a, error)) return Fail(error);
  ImportCounts counts;
  if (!AppendInTimeOrder(a.log, std::move(parsed.entries), counts, &error))
    return Fail(error);
  std::printf("%s\n", ImportSummary(a.log, counts, parsed.unreadable, what).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage(nullptr);
  const std::string_view verb = argv[1];
  if (verb == "-h" || verb == "--help" || verb == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  Args a;
  if (const char* problem = ParseArgs(argc, argv, 2, a)) return Usage(problem);
  if (verb != "run" && !a.command.empty()) return Usage("-- belongs to run");
  if (verb == "on") return On(a);
  if (verb == "run") return Run(a);
  if (verb == "init") return Init(a);
  if (verb == "import") return Import(a);
  return Usage("unknown command");
}
