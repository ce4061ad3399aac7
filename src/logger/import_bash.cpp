/*
 * Groups history lines into entries: a line that Timestamp accepts closes the entry before it and
 * opens the next, and the lines up to the following timestamp form its command, joined by line
 * breaks. Runs get elapsed 0, as only a start is read.
 */
#include "logger/import_bash.h"

#include <charconv>
#include <optional>

namespace tmx::logger {

namespace {

// The seconds of a "#EPOCH" line, or nothing for any other line (a command
// that begins with "#" is a comment the user typed).
std::optional<std::int64_t> Timestamp(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
    line.remove_suffix(1);
  if (line.size() < 2 || line[0] != '#') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] =
      std::from_chars(line.data() + 1, line.data() + line.size(), value);
  // The digits must reach the end of the line: "#1700000000" is a timestamp, "# note" and "#12 x"
  // are not.
  if (ec != std::errc() || end != line.data() + line.size())
    return std::nullopt;
  return value;
}

}  // namespace

ParsedEntries ParseBashHistory(const LineSource& lines) {
  ParsedEntries parsed;
  parsed.leftOutWhy = "left out without a timestamp";
  std::optional<std::time_t> start;  // of the entry being read
  std::string command;
  std::int64_t entryLine = 0;
  const auto finish = [&] {
    if (!start) return;
    if (command.empty()) {
      NoteUnreadable(parsed, entryLine,
                     "a timestamp without a command after it");
    } else {
      AddRun(parsed, *start, 0, command);
    }
    start.reset();
    command.clear();
  };
  InputLine line;
  while (lines(line)) {
    if (const auto t = Timestamp(line.text)) {
      finish();
      start = static_cast<std::time_t>(*t);
      entryLine = line.number;
      continue;
    }
    if (!start) {
      ++parsed.leftOut;
      continue;
    }
    // Further lines of a long command are read past, not kept; the last one added may take it
    // beyond the limit.
    if (command.size() >= kKeepPerLine) continue;
    if (!command.empty()) command += '\n';
    command += line.text;
  }
  // No timestamp follows the last entry to close it.
  finish();
  return parsed;
}

ParsedEntries ParseBashHistory(std::string_view bytes) {
  return ParseBashHistory(LinesOf(bytes));
}

}  // namespace tmx::logger
