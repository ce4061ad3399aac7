#include "logger/shell_hooks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "files/small_file.h"
#include "logger/log_file.h"
#include "logger/log_record.h"

namespace tmx::logger {

namespace {

// bash: PS0 is expanded just before a command line runs. Its expansion
// notes the start (microseconds, EPOCHREALTIME without its decimal point)
// and prints nothing. PROMPT_COMMAND then hands the line, taken from the
// history, to the logger. Both run in the shell itself; per command one
// subshell is waited for, and it starts the background logger.
//
// A line bash keeps out of its history (a leading blank under
// HISTCONTROL=ignorespace or ignoreboth, a HISTIGNORE pattern) must not be
// logged, and must not make the previous line be logged again: HISTCMD, the
// number the next history entry gets, moves only when a line was saved.
// A repeat that ignoredups or erasedups keeps out ran all the same, but
// leaves HISTCMD where a hidden line does. So while a line is read the hook
// keeps the repeat rules out of HISTCONTROL (ignoreboth becomes
// ignorespace): every line the blank and HISTIGNORE rules let through is
// saved and logged, and the hook then applies the repeat rules to the
// history itself, so the history holds what the user's rules make of it.
// An assignment to HISTCONTROL at the prompt is taken as the user's rules.
constexpr const char* kBash =
    R"SH(# tmxlog: every command line run at this prompt goes to the activity log
# with its start and elapsed time; the first shell after a boot logs the
# switch-on. In ~/.bashrc:  eval "$(tmxlog init bash)"
if [[ $- == *i* && -z ${__tmxlog_bin-} ]]; then
  __tmxlog_bin=@BIN@
  __tmxlog_log=(@LOG@)
  __tmxlog_t0=
  __tmxlog_hist=
  __tmxlog_none=
  __tmxlog_hc=
  __tmxlog_hcset=
  __tmxlog_note=@NOTE@
  __tmxlog_noteopt=()
  __tmxlog_err=/dev/null
  if [[ -n $__tmxlog_note ]]; then
    __tmxlog_noteopt=(--note "$__tmxlog_note")
    # A note of an earlier shell that had this process id is not ours.
    [[ -e $__tmxlog_note ]] && command rm -f -- "$__tmxlog_note"
  else
    __tmxlog_err=/dev/stderr
  fi
  PS0=${PS0-}'${__tmxlog_none:$((__tmxlog_t0=${EPOCHREALTIME//[.,]/},0)):0}'
  __tmxlog_send() {
    local re='^ *[0-9]+[ *] (.*)$' line
    line=$(HISTTIMEFORMAT= builtin history 1)
    [[ $line =~ $re ]] || return 0
    exec "$__tmxlog_bin" run --start $(($1 / 1000000)) \
      --elapsed $((($2 - $1 + 500000) / 1000000)) "${__tmxlog_log[@]}" \
      "${__tmxlog_noteopt[@]}" -- "${BASH_REMATCH[1]}" \
      </dev/null >/dev/null 2>"$__tmxlog_err"
  }
  # A record failed: its message once, then no more notes.
  __tmxlog_tell() {
    local line=
    IFS= read -r line < "$__tmxlog_note"
    printf '%s\n' "$line" >&2
    command rm -f -- "$__tmxlog_note"
    __tmxlog_note=
    __tmxlog_noteopt=()
  }
  # In $( ): the last two history entries, each after a \001, for the
  # repeat rules; the logger starts from here. It stays in the shell's
  # process group, so it ignores the hangup of a terminal closed while it
  # still waits for the log.
  __tmxlog_lasttwo() {
    HISTTIMEFORMAT=$'\001' builtin history 2
    { trap '' HUP; __tmxlog_send "$1" "$2"; } >/dev/null &
  }
  # The user's repeat rules, applied to the line just saved.
  __tmxlog_repeats() {
    local re=$'^ *[0-9]+[ *] \001(.*)\n *([0-9]+)[ *] \001(.*)$'
    [[ $1 =~ $re ]] || return 0
    if [[ ${BASH_REMATCH[1]} == "${BASH_REMATCH[3]}" ]]; then
      builtin history -d "${BASH_REMATCH[2]}"
    elif [[ :$__tmxlog_hc: == *:erasedups:* ]]; then
      # history -s puts back the line it replaces, erasing earlier copies.
      HISTCONTROL=$__tmxlog_hc
      builtin history -s -- "${BASH_REMATCH[3]}"
      HISTCONTROL=$__tmxlog_hcset
    fi
  }
  __tmxlog_rules() {
    [[ ${HISTCONTROL-} == "$__tmxlog_hcset" ]] && return 0
    __tmxlog_hc=${HISTCONTROL-}
    local IFS=: rule rules=
    for rule in $__tmxlog_hc; do
      case $rule in
      ignoreboth) rules+=${rules:+:}ignorespace ;;
      ignoredups | erasedups) ;;
      *) rules+=${rules:+:}$rule ;;
      esac
    done
    __tmxlog_hcset=$rules
    [[ $rules == "$__tmxlog_hc" ]] || HISTCONTROL=$rules
  }
  __tmxlog_precmd() {
    local status=$?
    [[ -n $__tmxlog_note && -e $__tmxlog_note ]] && __tmxlog_tell
    if [[ -n $__tmxlog_t0 && $HISTCMD != "$__tmxlog_hist" ]]; then
      local t0=$__tmxlog_t0 t1=${EPOCHREALTIME//[.,]/}
      if [[ $__tmxlog_hc == "$__tmxlog_hcset" ]]; then
        # In a subshell, so bash shows no job notice for it.
        ( __tmxlog_send "$t0" "$t1" & )
      else
        __tmxlog_repeats "$(__tmxlog_lasttwo "$t0" "$t1")"
      fi
    fi
    __tmxlog_t0=
    __tmxlog_rules
    __tmxlog_hist=$HISTCMD
    return $status
  }
  PROMPT_COMMAND="__tmxlog_precmd${PROMPT_COMMAND:+;$PROMPT_COMMAND}"
  ( "$__tmxlog_bin" on --boot "${__tmxlog_log[@]}" "${__tmxlog_noteopt[@]}" \
      </dev/null >/dev/null 2>"$__tmxlog_err" & )
fi
)SH";

// zsh hands preexec the line as typed; precmd runs before the next prompt.
// A line zsh keeps out of its history is not logged: a leading blank under
// HIST_IGNORE_SPACE, and history or fc -l under HIST_NO_STORE.
constexpr const char* kZsh =
    R"SH(# tmxlog: every command line run at this prompt goes to the activity log
# with its start and elapsed time; the first shell after a boot logs the
# switch-on. In ~/.zshrc:  eval "$(tmxlog init zsh)"
if [[ -o interactive && -z ${__tmxlog_bin-} ]]; then
  typeset -g __tmxlog_bin=@BIN@
  typeset -ga __tmxlog_log=(@LOG@)
  typeset -g __tmxlog_t0= __tmxlog_cmd=
  typeset -g __tmxlog_note=@NOTE@ __tmxlog_err=/dev/null
  typeset -ga __tmxlog_noteopt=()
  if [[ -n $__tmxlog_note ]]; then
    __tmxlog_noteopt=(--note "$__tmxlog_note")
    # A note of an earlier shell that had this process id is not ours.
    [[ -e $__tmxlog_note ]] && command rm -f -- "$__tmxlog_note"
  else
    __tmxlog_err=/dev/stderr
  fi
  zmodload zsh/datetime
  # A record failed: its message once, then no more notes.
  __tmxlog_tell() {
    local line=
    IFS= read -r line < "$__tmxlog_note"
    print -r -- "$line" >&2
    command rm -f -- "$__tmxlog_note"
    __tmxlog_note=
    __tmxlog_noteopt=()
  }
  __tmxlog_preexec() {
    local ignore_space=0 no_store=0
    [[ -o hist_ignore_space ]] && ignore_space=1
    [[ -o hist_no_store ]] && no_store=1
    emulate -L zsh
    __tmxlog_t0=
    (( ignore_space )) && [[ $1 == ' '* ]] && return 0
    if (( no_store )); then
      local -a words=(${(z)1})
      [[ $words[1] == history || ( $words[1] == fc && $words[2] == -*l* ) ]] && return 0
    fi
    __tmxlog_cmd=${1:-$3}
    __tmxlog_t0=$EPOCHREALTIME
  }
  __tmxlog_precmd() {
    emulate -L zsh
    [[ -n $__tmxlog_note && -e $__tmxlog_note ]] && __tmxlog_tell
    [[ -n $__tmxlog_t0 ]] || return 0
    local -F t0=$__tmxlog_t0 t1=$EPOCHREALTIME
    local -i start=${__tmxlog_t0%%.*} elapsed
    (( elapsed = t1 - t0 + 0.5 ))
    __tmxlog_t0=
    "$__tmxlog_bin" run --start $start --elapsed $elapsed "${__tmxlog_log[@]}" \
      "${__tmxlog_noteopt[@]}" -- "$__tmxlog_cmd" \
      </dev/null >/dev/null 2>$__tmxlog_err &!
  }
  autoload -Uz add-zsh-hook
  add-zsh-hook preexec __tmxlog_preexec
  add-zsh-hook precmd __tmxlog_precmd
  "$__tmxlog_bin" on --boot "${__tmxlog_log[@]}" "${__tmxlog_noteopt[@]}" \
    </dev/null >/dev/null 2>$__tmxlog_err &!
fi
)SH";

// Rounds of look-then-lock before the look is made under the lock.
constexpr int kBootRounds = 4;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// What the lines of a piece of the log say, read from the last one back.
enum class Look {
  Logged,     // a switch-on stamped `since` or later
  Before,     // a record stamped earlier came first
  OnlyLater,  // records stamped `since` or later, none a switch-on
  Nothing,    // no stamped line
};

// firstWhole: the piece starts at a line start; otherwise its first line is
// the end of one that began before it, and is passed over.
Look LookBack(std::string_view bytes, bool firstWhole, std::int64_t since) {
  bool later = false;
  std::size_t end = bytes.size();
  while (end > 0) {
    std::size_t begin = end;
    while (begin > 0 && !IsLineEnd(bytes[begin - 1])) --begin;
    if (begin == 0 && !firstWhole) break;
    const std::string_view line = bytes.substr(begin, end - begin);
    end = begin == 0 ? 0 : begin - 1;
    const std::int64_t key = LineStampKey(line);
    if (key < 0) continue;
    if (key < since) return Look::Before;
    if (IsSwitchOnLine(line)) return Look::Logged;
    later = true;
  }
  return later ? Look::OnlyLater : Look::Nothing;
}

// The bytes of fd from `from` to `to` with whether they start a line (the
// byte before them, read too, is a line end) and end one.
struct Piece {
  std::string bytes;
  std::string_view lines;
  bool firstWhole = true, endsLine = true;
};

bool ReadPiece(int fd, std::int64_t from, std::int64_t to, Piece& p) {
  const std::int64_t at = from > 0 ? from - 1 : 0;
  if (!ReadAt(fd, at, static_cast<std::size_t>(to - at), p.bytes)) return false;
  p.lines = p.bytes;
  if (from > 0) {
    p.firstWhole = IsLineEnd(p.lines.front());
    p.lines.remove_prefix(1);
  }
  p.endsLine = p.bytes.empty() || IsLineEnd(p.bytes.back());
  return true;
}

// The log as a look saw it. size -1: the look could not read it.
struct Seen {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::int64_t size = 0;
  bool endsLine = true;
};

// True when the last kBootLookBytes of the open log show this boot's
// switch-on; notes what it saw.
bool TailShowsSwitchOn(int fd, std::int64_t since, Seen& seen) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  seen = {true, st.st_dev, st.st_ino, st.st_size, true};
  const std::int64_t from = std::max<std::int64_t>(0, st.st_size - kBootLookBytes);
  Piece tail;
  if (!ReadPiece(fd, from, st.st_size, tail)) {
    seen.size = -1;
    return false;
  }
  seen.endsLine = tail.endsLine;
  const Look look = LookBack(tail.lines, tail.firstWhole, since);
  return look == Look::Logged || (look == Look::OnlyLater && from > 0);
}

// The look without the lock.
bool LookedLogged(const std::string& path, std::int64_t since, Seen& seen) {
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool logged = TailShowsSwitchOn(fd, since, seen);
  ::close(fd);
  return logged;
}

enum class Since { Unchanged, LoggedMeanwhile, Changed };

// Under the lock: what became of the log since the look. Only what was
// appended meanwhile is read. endsLine: whether the log ends a line now.
Since SinceTheLook(int fd, const Seen& seen, std::int64_t since,
                   bool& endsLine) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Since::Changed;
  if (!seen.exists) return st.st_size == 0 ? Since::Unchanged : Since::Changed;
  if (st.st_dev != seen.dev || st.st_ino != seen.ino || seen.size < 0 ||
      st.st_size < seen.size || st.st_size - seen.size > kBootLookBytes)
    return Since::Changed;
  endsLine = seen.endsLine;
  if (st.st_size == seen.size) return Since::Unchanged;
  Piece added;
  if (!ReadPiece(fd, seen.size, st.st_size, added)) return Since::Changed;
  endsLine = added.endsLine;
  return LookBack(added.lines, added.firstWhole, since) == Look::Logged
             ? Since::LoggedMeanwhile
             : Since::Unchanged;
}

// Appends the switch-on (after a line end when the log lacks one) to the
// locked log and closes it.
BootSwitchOn Append(int fd, bool endsLine, const std::string& line,
                    const std::string& logPath, std::string* error) {
  bool ok = AppendWhole(fd, endsLine ? line : "\r\n" + line);
  if (!ok && error) *error = logPath + ": " + std::strerror(errno);
  if (::close(fd) != 0 && ok) {
    ok = false;
    if (error) *error = logPath + ": " + std::strerror(errno);
  }
  return ok ? BootSwitchOn::Appended : BootSwitchOn::Failed;
}

void ReplaceAll(std::string& s, std::string_view from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos;
       at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

}  // namespace

std::optional<Shell> ShellByName(std::string_view name) {
  if (name == "bash") return Shell::Bash;
  if (name == "zsh") return Shell::Zsh;
  return std::nullopt;
}

std::string ShellQuote(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string InitSnippet(Shell shell, const std::string& tmxlogPath,
                        const std::string& logPath,
                        const std::string& noteDir) {
  std::string s = shell == Shell::Bash ? kBash : kZsh;
  ReplaceAll(s, "@BIN@", ShellQuote(tmxlogPath));
  ReplaceAll(s, "@LOG@", logPath.empty() ? "" : "--log " + ShellQuote(logPath));
  ReplaceAll(s, "@NOTE@",
             noteDir.empty() ? "''" : ShellQuote(noteDir) + "/tmxlog-failed-$$");
  return s;
}

std::string HookNoteDirectory() {
  const auto privateDir = [](const std::string& dir, mode_t others) {
    struct stat st {};
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & others) == 0;
  };
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && privateDir(runtime, 022))
    return runtime;
  const std::string tmp = "/tmp/tmxlog-" + std::to_string(::geteuid());
  ::mkdir(tmp.c_str(), 0700);
  return privateDir(tmp, 077) ? tmp : "";
}

void WriteHookNote(const std::string& path, const std::string& line) {
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC |
                            O_NONBLOCK,
                        0600);
  if (fd < 0) return;
  // A note that could not be written whole says nothing worse than none.
  (void)WriteAll(fd, line + "\n");
  ::close(fd);
}

std::int64_t BootTimeFromProcStat(std::string_view text) {
  constexpr std::string_view kKey = "btime ";
  for (std::size_t at = 0; at < text.size();) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(at, nl - at);
    at = nl + 1;
    if (line.substr(0, kKey.size()) != kKey) continue;
    line.remove_prefix(kKey.size());
    std::int64_t value = -1;
    const auto [end, ec] =
        std::from_chars(line.data(), line.data() + line.size(), value);
    return ec == std::errc() && end != line.data() && value >= 0 ? value : -1;
  }
  return -1;
}

std::int64_t ReadBootTime() {
  // Its size says 0: it is read to its end, as long as a machine of
  // thousands of processors makes it.
  tmx::SmallFileRules rules;
  rules.most = 16 << 20;
  return BootTimeFromProcStat(tmx::ReadSmallFile("/proc/stat", rules).text);
}

BootSwitchOn LogBootSwitchOn(const std::string& logPath, std::time_t boot,
                             std::string* error) {
  const std::optional<std::string> line = SwitchOnLine(boot);
  if (!line) {
    if (error) *error = "the boot time is outside the years 1980-2079";
    return BootSwitchOn::Failed;
  }
  const std::int64_t since = StampKey(boot - kBootSlackSeconds);
  for (int round = 0; round < kBootRounds; ++round) {
    Seen seen;
    if (LookedLogged(logPath, since, seen)) return BootSwitchOn::AlreadyLogged;
    const int fd = OpenLocked(logPath, true, error);
    if (fd < 0) return BootSwitchOn::Failed;
    bool endsLine = true;
    const Since now = SinceTheLook(fd, seen, since, endsLine);
    if (now == Since::Unchanged)
      return Append(fd, endsLine, *line, logPath, error);
    ::close(fd);
    if (now == Since::LoggedMeanwhile) return BootSwitchOn::AlreadyLogged;
  }
  // Replaced or grown by more than a look at every round: one look under
  // the lock, as bounded as the others.
  const int fd = OpenLocked(logPath, true, error);
  if (fd < 0) return BootSwitchOn::Failed;
  Seen seen;
  if (TailShowsSwitchOn(fd, since, seen)) {
    ::close(fd);
    return BootSwitchOn::AlreadyLogged;
  }
  return Append(fd, seen.endsLine, *line, logPath, error);
}

}  // namespace tmx::logger
