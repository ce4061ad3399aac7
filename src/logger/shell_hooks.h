// The shell side of the logger: the snippets `tmxlog init bash|zsh` prints
// for the user's rc file, and the switch-on that the first shell after a
// boot writes.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "logger/switch_on_match.h"  // kBootSlackSeconds

namespace tmx::logger {

enum class Shell { Bash, Zsh };

std::optional<Shell> ShellByName(std::string_view name);

// s in single quotes, safe to paste into bash or zsh.
std::string ShellQuote(std::string_view s);

// The rc-file snippet: every command line run at the prompt is logged with
// its start and elapsed time by `tmxlogPath run ...`, started in the
// background so the prompt never waits for the log's lock; each new shell
// runs `tmxlogPath on --boot`. logPath empty: the default log.
//
// A record that fails is said once a shell, on its terminal: the logger
// leaves its message in a note of that shell (noteDir/tmxlog-failed-PID,
// `--note`), and the shell shows it at its next prompt and stops passing
// --note. noteDir empty: no note can be had, and each failure's message
// goes to the terminal as it happens.
std::string InitSnippet(Shell shell, const std::string& tmxlogPath,
                        const std::string& logPath,
                        const std::string& noteDir);

// Where the hook's notes go: $XDG_RUNTIME_DIR when it is a directory of the
// user's own that others may not write, else /tmp/tmxlog-UID (made, mode
// 0700, and used only while it is the user's own private directory); ""
// when neither can be had.
std::string HookNoteDirectory();

// Writes line and its line end as the note at path unless a note is there
// already (the first failure is the one said); never through a link.
void WriteHookNote(const std::string& path, const std::string& line);

// The boot time (seconds since 1970) from the text of /proc/stat, or -1.
std::int64_t BootTimeFromProcStat(std::string_view text);
// The same, read from /proc/stat.
std::int64_t ReadBootTime();

enum class BootSwitchOn { Appended, AlreadyLogged, Failed };

// Appends a switch-on stamped with the boot time unless the log already has
// one for this boot: a switch-on at most kBootSlackSeconds before the boot
// or later. Every new shell runs this, so it costs the same whatever the log
// holds: it looks only at the log's last kBootLookBytes, back from the end
// to the first record older than that, and without the lock, so appends go
// on meanwhile. A look that sees records of this boot only, with the window
// full of them, takes the switch-on as logged further back (the hook writes
// it before the shell's first record); a window of damaged bytes alone does
// not. Then, under the lock, only what was appended since the look is read,
// so shells that start at the same time write one switch-on between them; a
// log replaced meanwhile (a purge, an import) is looked at afresh. A last
// line without its line end gets one first, so the switch-on stays a record
// of its own.
constexpr std::int64_t kBootLookBytes = std::int64_t{1} << 20;
BootSwitchOn LogBootSwitchOn(const std::string& logPath, std::time_t boot,
                             std::string* error);

}  // namespace tmx::logger
