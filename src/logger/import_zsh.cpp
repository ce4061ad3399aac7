#include "logger/import_zsh.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace tmx::logger {

namespace {

constexpr unsigned char kMeta = 0x83;

// Reads the digits at the front of s into value and drops them from s;
// false when there are none.
bool TakeNumber(std::string_view& s, std::int64_t& value) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end == s.data()) return false;
  s.remove_prefix(static_cast<std::size_t>(end - s.data()));
  return true;
}

bool TakeChar(std::string_view& s, char c) {
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

}  // namespace

std::string UnmetafyZsh(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) == kMeta && i + 1 < bytes.size()) {
      out += static_cast<char>(bytes[++i] ^ 0x20);
    } else {
      out += bytes[i];
    }
  }
  return out;
}

ParsedEntries ParseZshHistory(const LineSource& lines) {
  ParsedEntries parsed;
  InputLine line;
  bool more = lines(line);
  while (more) {
    // One entry: its lines joined where a line ends in a backslash, the
    // backslash standing for the line break, as zsh reads its file back.
    const std::int64_t number = line.number;
    std::string entry;
    while (true) {
      const std::string text = UnmetafyZsh(line.text);
      entry.append(text, 0,
                   kKeepPerLine - std::min(entry.size(), kKeepPerLine));
      more = lines(line);
      if (entry.empty() || entry.back() != '\\' || !more) break;
      entry.back() = '\n';
    }
    if (entry.empty()) continue;
    std::string_view s = entry;
    std::int64_t start = 0, elapsed = 0;
    if (TakeChar(s, ':') && TakeChar(s, ' ') && TakeNumber(s, start) &&
        TakeChar(s, ':') && TakeNumber(s, elapsed) && TakeChar(s, ';')) {
      AddRun(parsed, static_cast<std::time_t>(start), elapsed, s);
    } else {
      NoteUnreadable(parsed, number,
                     "no \": START:ELAPSED;\" before the command");
    }
  }
  return parsed;
}

ParsedEntries ParseZshHistory(std::string_view bytes) {
  return ParseZshHistory(LinesOf(bytes));
}

}  // namespace tmx::logger
