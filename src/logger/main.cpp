// tmxlog: writes the activity log that tmxreport reads.
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "files/one_line.h"
#include "files/same_file.h"
#include "logdata/user_paths.h"
#include "logger/command_text.h"
#include "logger/import.h"
#include "logger/import_sources.h"
#include "logger/log_file.h"
#include "logger/log_record.h"
#include "logger/redact.h"
#include "logger/redact_log.h"
#include "logger/shell_hooks.h"
#include "logger/sleep_listener.h"
#include "logger/user_service.h"

namespace {

using namespace tmx::logger;

// The usage, its import lines from the table of sources.
std::string UsageText() {
  return "usage: tmxlog on [--boot] [--log FILE]\n"
         "       tmxlog run --start EPOCH --elapsed SECONDS [--log FILE] -- "
         "COMMAND...\n"
         "       tmxlog init bash|zsh [--log FILE]\n"
         "       tmxlog install-service [--log FILE]   (a switch-on at boot "
         "and resume)\n"
         "       tmxlog remove-service\n"
         "       tmxlog listen [--log FILE]   (what the service runs)\n" +
         ImportUsageLines() +
         "       tmxlog redact [--log FILE] [--dry-run]\n"
         "       tmxlog redact --show TEXT\n"
         "       tmxlog --help | --version\n"
         "IMPORT OPTIONS: --log FILE, --dry-run (count only), --gap-cap "
         "MINUTES\n"
         "(fish and bash: the longest elapsed time estimated, default 10).\n"
         "redact masks the secrets of the records already in a log (or a "
         "purge\n"
         "file); --show prints what the masking makes of TEXT. Own rules:\n"
         "$XDG_CONFIG_HOME/tmxlog/redact.rules (~/.config when unset).\n"
         "The log is $XDG_DATA_HOME/tmxlog/ACTIVITY.LOG (~/.local/share when "
         "unset)\n"
         "unless --log names another.\n";
}

int Usage(const char* problem) {
  if (problem != nullptr) std::fprintf(stderr, "tmxlog: %s\n", problem);
  std::fputs(UsageText().c_str(), stderr);
  return 2;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "tmxlog: %s\n", tmx::OneLine(message).c_str());
  return 1;
}

bool ParseInt(std::string_view s, long long& value) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

// What follows the command word.
struct Args {
  std::string log;  // empty: the default log
  std::string note;  // the hook's note of a failed record (shell_hooks.h)
  bool boot = false;
  bool haveStart = false, haveElapsed = false;
  long long start = 0, elapsed = 0;
  bool dryRun = false;
  long long gapCapMinutes = 10;
  std::string db, file, directory;   // where an import reads
  std::vector<std::string> words;    // operands before "--"
  std::vector<std::string> command;  // after "--"
  bool haveShow = false;
  std::string show;  // redact --show TEXT
  // The masking rules, built-in and the user's: loaded for run, import and
  // redact, which mask every command before it is written.
  Redactor masking;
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
    } else if (arg == "--note") {
      if (!hasValue || *argv[i + 1] == '\0') return "--note needs a file name";
      a.note = argv[++i];
    } else if (arg == "--db" || arg == "--file" || arg == "--directory") {
      if (!hasValue || *argv[i + 1] == '\0')
        return "--db, --file and --directory need a name";
      (arg == "--db"     ? a.db
       : arg == "--file" ? a.file
                         : a.directory) = argv[++i];
    } else if (arg == "--gap-cap") {
      if (!hasValue || !ParseInt(argv[++i], a.gapCapMinutes) ||
          a.gapCapMinutes < 0 || a.gapCapMinutes > 6000)
        return "--gap-cap needs whole minutes (0 to 6000)";
    } else if (arg == "--show") {
      if (!hasValue) return "--show needs the text to mask";
      a.show = argv[++i];
      a.haveShow = true;
    } else if (arg == "--dry-run") {
      a.dryRun = true;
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

// The log to write; unless only counting, the default one's directory is
// made when missing and what killed writers left beside the log goes first.
// Without a home directory there is no default: a relative one would make a
// log in every directory a shell visits.
bool ResolveLog(Args& a, std::string& error, bool writing = true) {
  if (a.log.empty()) {
    a.log = tmx::DefaultLogPath();
    if (a.log.empty()) {
      error = "no log to write: " + tmx::NoHomeReason() +
              "; name one with --log FILE";
      return false;
    }
    if (writing && !MakeParentDirectories(a.log, &error)) return false;
  }
  if (writing) RemoveLogLeftovers(a.log);
  return true;
}

// A line about an interrupted purge that was finished or left alone.
void Say(const std::string& notice) {
  if (!notice.empty())
    std::fprintf(stderr, "tmxlog: %s\n", tmx::OneLine(notice).c_str());
}

// A record of the hook that failed: said, and noted for the shell, which
// shows the first one at its next prompt.
int Failed(const Args& a, const std::string& message) {
  if (!a.note.empty())
    WriteHookNote(a.note, "tmxlog: not logged: " + tmx::OneLine(message) +
                              " (said once for this shell)");
  return Fail(message);
}

// One record appended, with what came first said.
int Append(const Args& a, const std::string& line) {
  std::string error, notice;
  const bool ok = AppendLine(a.log, line, &error, &notice);
  Say(notice);
  return ok ? 0 : Failed(a, error);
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
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
}

// How the hook calls tmxlog: by name when that finds this very program on
// PATH, else by the path it is installed at. The copy in the build
// directory is refused: a clean or a rebuild would leave every shell
// calling a program that is gone or changed.
bool HookPath(std::string& path, std::string& error,
              const char* verb = "init") {
  const std::string self = SelfPath();
  if (self.empty()) {
    error = "cannot tell where this tmxlog is (/proc/self/exe)";
    return false;
  }
  const char* env = std::getenv("PATH");
  const std::string dirs = env != nullptr ? env : "";
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t colon = dirs.find(':', at);
    if (colon == std::string::npos) colon = dirs.size();
    const std::string dir = dirs.substr(at, colon - at);
    at = colon + 1;
    if (dir.empty() || dir[0] != '/') continue;
    if (tmx::SameFile(dir + "/tmxlog", self)) {
      path = "tmxlog";
      return true;
    }
    // The first tmxlog on PATH is another program: name this one by path.
    struct stat st {};
    if (::stat((dir + "/tmxlog").c_str(), &st) == 0) break;
  }
#ifdef TMX_BUILD_DIR
  const std::string dir = self.substr(0, self.rfind('/'));
  if (tmx::SameFile(dir, TMX_BUILD_DIR)) {
    error = std::string(verb) + ": " + self +
            " is the build directory's copy, which a rebuild or a clean "
            "replaces; install it first (install -D " +
            self + " ~/.local/bin/tmxlog) and run " + verb +
            " with the installed one";
    return false;
  }
#endif
  path = self;
  return true;
}

int On(Args& a) {
  if (!a.words.empty() || !a.command.empty())
    return Usage("on takes no operands");
  std::string error;
  if (!ResolveLog(a, error)) return Failed(a, error);
  if (a.boot) {
    const std::int64_t boot = ReadBootTime();
    if (boot < 0) return Failed(a, "no boot time in /proc/stat");
    return LogBootSwitchOn(a.log, static_cast<std::time_t>(boot), &error) ==
                   BootSwitchOn::Failed
               ? Failed(a, error)
               : 0;
  }
  const auto line = SwitchOnLine(std::time(nullptr));
  if (!line) return Failed(a, "the clock is outside the years 1980-2079");
  return Append(a, *line);
}

int Run(Args& a) {
  if (!a.haveStart || !a.haveElapsed)
    return Usage("run needs --start and --elapsed");
  if (!a.words.empty()) return Usage("the command goes after --");
  std::string command;
  for (const std::string& w : a.command)
    command += (command.empty() ? "" : " ") + w;
  // Masked once: the same text tells an empty command from a bad start.
  const std::string text = CommandText(command, a.masking);
  if (text.empty()) return 0;  // nothing was run
  const auto line =
      RunRecordOfText(static_cast<std::time_t>(a.start), a.elapsed, text);
  if (!line) return Failed(a, "the start time is outside the years 1980-2079");
  std::string error;
  if (!ResolveLog(a, error)) return Failed(a, error);
  return Append(a, *line);
}

int Init(Args& a) {
  if (a.words.size() != 1) return Usage("init needs bash or zsh");
  const auto shell = ShellByName(a.words[0]);
  if (!shell) return Usage("init knows bash and zsh");
  std::string path, error;
  if (!HookPath(path, error)) return Fail(error);
  if (a.log.empty() && tmx::DefaultLogPath().empty())
    return Fail("no log for the hook: " + tmx::NoHomeReason() +
                "; name one with --log FILE");
  std::fputs(InitSnippet(*shell, path, a.log.empty() ? "" : AbsolutePath(a.log),
                         HookNoteDirectory())
                 .c_str(),
             stdout);
  return 0;
}

int Listen(Args& a) {
  if (!a.words.empty()) return Usage("listen takes no operands");
  std::string error;
  if (!ResolveLog(a, error)) return Fail(error);
  ListenForResumes(a.log, &error);
  return Fail(error);
}

int InstallServiceCommand(Args& a) {
  if (!a.words.empty()) return Usage("install-service takes no operands");
  std::string path, error;
  // The log's folder is made now: the service has nobody to tell later.
  if (!HookPath(path, error, "install-service") || !ResolveLog(a, error) ||
      !MakeParentDirectories(AbsolutePath(a.log), &error))
    return Fail(error);
  bool started = false;
  if (!InstallService(SelfPath(), AbsolutePath(a.log), &started, &error))
    return Fail(error);
  const std::string unit = UserUnitDirectory() + "/" + kServiceName;
  if (started) {
    std::printf(
        "tmxlog: %s is installed and running: a switch-on goes to %s at "
        "each boot and resume\n",
        unit.c_str(), a.log.c_str());
  } else {
    std::printf(
        "tmxlog: %s is installed; it starts at your next login "
        "(systemctl --user could not start it now)\n",
        unit.c_str());
  }
  return 0;
}

int RemoveServiceCommand(Args& a) {
  if (!a.words.empty() || !a.log.empty())
    return Usage("remove-service takes no operands");
  std::string error;
  if (!RemoveService(&error)) return Fail(error);
  std::printf("tmxlog: %s/%s is stopped and removed; the log stays\n",
              UserUnitDirectory().c_str(), kServiceName);
  return 0;
}

std::string Label(const Source& s) {
  if (s.kind != "journal") return s.kind + " " + s.path;
  if (!s.journal.file.empty()) return "journal " + s.journal.file;
  if (!s.journal.directory.empty()) return "journal " + s.journal.directory;
  return "journal of this machine";
}

// Reads one source and merges it into the log; prints what it did.
bool ImportOne(const Source& s, const Args& a) {
  ParsedEntries parsed;
  std::string error;
  if (!ReadSource(s, parsed, a.gapCapMinutes * 60, error)) {
    Fail(error);
    return false;
  }
  if (parsed.unreadable > 0) {
    // The first entry that could not be read, by its line or row.
    const std::string where =
        (s.kind == "journal" ? Label(s) : s.path) +
        (parsed.firstUnreadable > 0 ? " " + std::string(s.unit) + " " +
                                          std::to_string(parsed.firstUnreadable)
                                    : "");
    std::fprintf(stderr, "tmxlog: %s: %s (%lld not understood in all)\n",
                 tmx::OneLine(where).c_str(),
                 tmx::OneLine(parsed.problem).c_str(),
                 static_cast<long long>(parsed.unreadable));
  }
  ImportCounts counts;
  std::string notice;
  const bool merged =
      parsed.Count() == 0 ||
      MergeIntoLog(a.log, parsed, a.dryRun, counts, &error, &notice,
                   a.masking);
  Say(notice);
  if (!merged) {
    Fail(error);
    return false;
  }
  std::printf(
      "tmxlog: %s: %s\n", tmx::OneLine(Label(s)).c_str(),
      tmx::OneLine(ImportSummary(a.log, counts, parsed, s.unit, a.dryRun))
          .c_str());
  return true;
}

// A usage problem of a source that --db or --file names; "" when none.
const char* NamedProblem(const ImportSource& row, const Args& a,
                         const std::string& operand) {
  if (!operand.empty()) return "name the file with --db or --file";
  if ((row.naming == Naming::Db && !a.file.empty()) ||
      (row.naming == Naming::File && !a.db.empty()) || !a.directory.empty())
    return "atuin takes --db, fish and bash --file";
  return "";
}

// The source the command names, by its row's way of naming it. False with
// its problem in the usage's words (`usage`) or as a failure.
bool NamedSource(const ImportSource& row, const Args& a,
                 const std::string& operand, Source& source, const char*& usage,
                 std::string& failure) {
  const std::string kind(row.kind);
  source = {kind, "", {}, row.unit};
  const bool named = !a.db.empty() || !a.file.empty() || !a.directory.empty();
  switch (row.naming) {
    case Naming::Db:
    case Naming::File:
      usage = NamedProblem(row, a, operand);
      source.path = row.naming == Naming::Db ? a.db : a.file;
      if (*usage == '\0' && source.path.empty()) source.path = UsualPath(row);
      if (*usage == '\0' && source.path.empty())
        failure = "no usual place for the " + kind + " history: " +
                  tmx::NoHomeReason() + "; name it with --db or --file";
      break;
    case Naming::Journal:
      if (!operand.empty() || !a.db.empty() ||
          (!a.file.empty() && !a.directory.empty()))
        usage = "journal takes --directory DIR or --file FILE";
      source.journal = {a.directory, a.file};
      break;
    case Naming::Operand:
      source.path = operand;
      if (source.path.empty() && row.usualByDefault)
        source.path = UsualPath(row);
      if (named) {
        usage = "this import takes its file as an operand";
      } else if (source.path.empty()) {
        usage = "import needs one file";
      }
      break;
  }
  return *usage == '\0' && failure.empty();
}

// The sources the command names: one, or all found at their usual places.
int Import(Args& a) {
  if (a.words.empty()) return Usage("import needs a source");
  const std::string& kind = a.words[0];
  const std::string operand = a.words.size() == 2 ? a.words[1] : "";
  if (a.words.size() > 2) return Usage("import takes one file");
  std::vector<Source> sources;
  if (kind == "all") {
    if (!operand.empty() || !a.db.empty() || !a.file.empty() ||
        !a.directory.empty())
      return Usage("import all reads each source at its usual place");
    sources = SourcesFound();
  } else if (const ImportSource* row = FindImportSource(kind)) {
    Source source;
    const char* usage = "";
    std::string failure;
    if (!NamedSource(*row, a, operand, source, usage, failure))
      return *usage != '\0' ? Usage(usage) : Fail(failure);
    sources.push_back(source);
  } else {
    return Usage(("import knows " + KnownSourcesText()).c_str());
  }
  std::string error;
  if (!ResolveLog(a, error, !a.dryRun)) return Fail(error);
  if (sources.empty()) {
    std::printf(
        "tmxlog: no history, journal or wtmp found at the usual places\n");
    return 0;
  }
  bool ok = true;
  for (const Source& s : sources) ok = ImportOne(s, a) && ok;
  return ok ? 0 : 1;
}

// redact --show TEXT: the text masked, and by which rules.
int ShowMasking(const Args& a) {
  if (!a.words.empty() || !a.log.empty() || a.dryRun)
    return Usage("redact --show takes the text alone");
  const Redaction r = Redact(a.masking, a.show);
  std::string rules;
  for (std::uint16_t i : r.rules)
    rules += (rules.empty() ? "" : ", ") + a.masking.names[i];
  std::printf("%s\n%s\n", r.text.c_str(),
              rules.empty() ? "(nothing masked)"
                            : ("(masked by " + rules + ")").c_str());
  return 0;
}

int RedactLog(Args& a) {
  if (a.haveShow) return ShowMasking(a);
  if (!a.words.empty()) return Usage("redact takes --log FILE and --dry-run");
  RedactCounts counts;
  std::string error, notice;
  if (!ResolveLog(a, error, false)) return Fail(error);
  const bool ok =
      RedactLogFile(a.log, a.masking, a.dryRun, counts, &error, &notice);
  Say(notice);
  if (!ok) return Fail(error);
  const std::string of = " of " + std::to_string(counts.records);
  if (counts.masked == 0) {
    std::printf("tmxlog: %s: nothing to mask in %lld records\n",
                a.log.c_str(), static_cast<long long>(counts.records));
  } else {
    std::printf("tmxlog: %s: %lld%s records %s (%s)\n", a.log.c_str(),
                static_cast<long long>(counts.masked), of.c_str(),
                a.dryRun ? "would be masked" : "masked",
                RuleCounts(a.masking, counts.perRule).c_str());
  }
  return 0;
}

// The commands, each with whether it masks what it writes (the masking rules
// are then loaded first).
struct Command {
  std::string_view verb;
  int (*run)(Args& a);
  bool masks;
};

constexpr Command kCommands[] = {
    {"on", On, false},
    {"run", Run, true},
    {"init", Init, false},
    {"import", Import, true},
    {"listen", Listen, false},
    {"install-service", InstallServiceCommand, false},
    {"remove-service", RemoveServiceCommand, false},
    {"redact", RedactLog, true},
};

const Command* FindCommand(std::string_view verb) {
  for (const Command& c : kCommands) {
    if (c.verb == verb) return &c;
  }
  return nullptr;
}

}  // namespace

static int Main(int argc, char** argv) {
  if (argc < 2) return Usage(nullptr);
  const std::string_view verb = argv[1];
  if (verb == "-h" || verb == "--help" || verb == "help") {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (verb == "--version") {
    std::fputs("tmxlog 1.4\n", stdout);
    return 0;
  }
  Args a;
  if (const char* problem = ParseArgs(argc, argv, 2, a)) return Usage(problem);
  if (verb != "run" && !a.command.empty()) return Usage("-- belongs to run");
  if (verb != "redact" && a.haveShow) return Usage("--show belongs to redact");
  const Command* command = FindCommand(verb);
  if (command == nullptr) return Usage("unknown command");
  if (command->masks) {
    // Said once; the built-in rules apply whatever the file holds.
    a.masking = LoadRedactor(UserRulesPath());
    if (!a.masking.warning.empty())
      std::fprintf(stderr, "tmxlog: %s\n", a.masking.warning.c_str());
  }
  return command->run(a);
}

int main(int argc, char** argv) {
  // Nothing a file holds may end the program by an exception; the message
  // says what gave out.
  try {
    return Main(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("tmxlog: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tmxlog: %s\n", tmx::OneLine(e.what()).c_str());
  } catch (...) {
    std::fputs("tmxlog: stopped by an unknown failure\n", stderr);
  }
  return 1;
}
