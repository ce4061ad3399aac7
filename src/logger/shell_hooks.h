// The shell side of the logger: the snippets `tmxlog init bash|zsh` prints
// for the user's rc file, and the switch-on that the first shell after a
// boot writes.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace tmx::logger {

enum class Shell { Bash, Zsh };

std::optional<Shell> ShellByName(std::string_view name);

// s in single quotes, safe to paste into bash or zsh.
std::string ShellQuote(std::string_view s);

// The rc-file snippet: every command line run at the prompt is logged with
// its start and elapsed time by `tmxlogPath run ...`, started in the
// background so the prompt never waits for the log's lock; each new shell
// runs `tmxlogPath on --boot`. logPath empty: the default log.
std::string InitSnippet(Shell shell, const std::string& tmxlogPath,
                        const std::string& logPath);

// The boot time (seconds since 1970) from the text of /proc/stat, or -1.
std::int64_t BootTimeFromProcStat(std::string_view text);
// The same, read from /proc/stat.
std::int64_t ReadBootTime();

enum class BootSwitchOn { Appended, AlreadyLogged, Failed };

// Appends a switch-on stamped with the boot time unless the log already has
// one for this boot: a switch-on at most kBootSlackSeconds before the boot
// or later. Looks back only as far as the first record older than that.
// The look and the append are under one lock, so shells that start at the
// same time write one switch-on between them.
constexpr std::int64_t kBootSlackSeconds = 120;  // clock corrections after boot
BootSwitchOn LogBootSwitchOn(const std::string& logPath, std::time_t boot,
                             std::string* error);

}  // namespace tmx::logger
