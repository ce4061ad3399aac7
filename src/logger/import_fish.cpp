/*
 * Turns fish's history into log entries, pulling one line at a time from a LineSource. A command
 * line opens an entry, a later time line completes it, and the entry goes into the result when the
 * next command line or the end of the input closes it.
 */
#include "logger/import_fish.h"

#include <charconv>
#include <optional>

namespace tmx::logger {

namespace {

constexpr std::string_view kCmd = "- cmd: ";
constexpr std::string_view kWhen = "  when: ";

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string UnescapeFish(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Stepping past both characters of a pair keeps the second from being read again: backslash,
    // backslash, n becomes a backslash and an n, not a line break. A lone backslash at the end
    // stays.
    if (text[i] == '\\' && i + 1 < text.size() &&
        (text[i + 1] == '\\' || text[i + 1] == 'n')) {
      out += text[++i] == 'n' ? '\n' : '\\';
    } else {
      out += text[i];
    }
  }
  return out;
}

ParsedEntries ParseFishHistory(const LineSource& lines) {
  ParsedEntries parsed;
  std::optional<std::string> command;  // of the entry being read
  std::optional<std::time_t> when;
  std::int64_t entryLine = 0;
  const auto finish = [&] {
    if (!command) return;
    if (when) {
      AddRun(parsed, *when, 0, *command);
    } else {
      NoteUnreadable(parsed, entryLine, "an entry without its \"when:\" line");
    }
    command.reset();
    when.reset();
  };
  InputLine line;
  while (lines(line)) {
    std::string_view text = line.text;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (StartsWith(text, kCmd) || text == "- cmd:") {
      finish();
      entryLine = line.number;
      // For "- cmd:" without its blank, 6 bytes against a prefix of 7, the min gives an empty
      // command where substr would throw.
      command = UnescapeFish(text.substr(std::min(text.size(), kCmd.size())));
    } else if (StartsWith(text, kWhen) && command) {
      std::string_view digits = text.substr(kWhen.size());
      std::int64_t seconds = 0;
      const auto [end, ec] = std::from_chars(
          digits.data(), digits.data() + digits.size(), seconds);
      // A number with anything after it, such as 12x, leaves the time as it was.
      if (ec == std::errc() && end == digits.data() + digits.size())
        when = static_cast<std::time_t>(seconds);
    } else if (text.empty() || text.front() != ' ') {
      NoteUnreadable(parsed, line.number, "not a line of fish's history");
    }
  }
  finish();
  return parsed;
}

ParsedEntries ParseFishHistory(std::string_view bytes) {
  return ParseFishHistory(LinesOf(bytes));
}

}  // namespace tmx::logger
