#include "logger/log_record.h"

#include <cstdio>
#include <utility>

#include "logdata/cp437.h"
#include "logdata/date_time.h"

namespace tmx::logger {

namespace {

bool LocalYear(std::time_t t, std::tm& tm) {
  if (localtime_r(&t, &tm) == nullptr) return false;
  const int year = tm.tm_year + 1900;
  return year >= 1980 && year <= 2079;
}

bool IsDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

int Two(std::string_view s, std::size_t at) {
  return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

std::string_view SkipLeadingBlanks(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  return line.substr(i);
}

// One character of UTF-8 from the front of s: its code point and length, or
// length 1 and -1 for a byte that does not begin a well-formed character.
std::pair<long, std::size_t> DecodeOne(std::string_view s) {
  const auto b = [&](std::size_t i) {
    return static_cast<unsigned char>(s[i]);
  };
  const unsigned char lead = b(0);
  if (lead < 0x80) return {lead, 1};
  // Length, bits of the lead byte, and the least code point of that length
  // (anything less is an overlong form).
  struct Form {
    std::size_t n;
    long cp, least;
  };
  Form f{};
  if (lead >= 0xC2 && lead <= 0xDF) {
    f = {2, lead & 0x1F, 0x80};
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    f = {3, lead & 0x0F, 0x800};
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    f = {4, lead & 0x07, 0x10000};
  } else {
    return {-1, 1};
  }
  const std::size_t n = f.n;
  long cp = f.cp;
  if (s.size() < n) return {-1, 1};
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return {-1, 1};
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  if (cp < f.least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return {-1, 1};
  return {cp, n};
}

}  // namespace

std::optional<std::string> StampText(std::time_t t) {
  std::tm tm{};
  if (!LocalYear(t, tm)) return std::nullopt;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d%02d%02d%02d%02d", tm.tm_year % 100,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
  return std::string(buf, 10);
}

std::int64_t StampKey(std::time_t t) {
  const auto text = StampText(t);
  return text ? LineStampKey(*text) : -1;
}

std::int64_t LineStampKey(std::string_view line) {
  line = SkipLeadingBlanks(line);
  if (line.size() < 10 || !IsDigits(line.substr(0, 10))) return -1;
  const int month = Two(line, 2), day = Two(line, 4);
  const int hour = Two(line, 6), minute = Two(line, 8);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
      minute > 59)
    return -1;
  return std::int64_t{YmdToDateNumber(line.substr(0, 6))} * 10000 + hour * 100 +
         minute;
}

bool IsSwitchOnLine(std::string_view line) {
  line = SkipLeadingBlanks(line);
  std::size_t n = line.size();
  while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\r' ||
                   line[n - 1] == '\n' || line[n - 1] == '\0'))
    --n;
  return n == 10 && LineStampKey(line) >= 0;
}

std::string ElapsedText(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  if (seconds > kMaxElapsedSeconds) seconds = kMaxElapsedSeconds;
  char buf[64];
  std::snprintf(
      buf, sizeof buf, "%02d%02d%02d", static_cast<int>(seconds / 3600),
      static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return std::string(buf, 6);
}

std::string CommandText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() < kMaxCommandChars ? utf8.size() : kMaxCommandChars);
  while (!utf8.empty() && out.size() < kMaxCommandChars) {
    const auto [cp, n] = DecodeOne(utf8);
    utf8.remove_prefix(n);
    if (cp < 0) {
      out += '?';
    } else if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
      // Line ends, Ctrl-Z and the rest would cut or end the record.
      out += ' ';
    } else {
      const int c = UnicodeToCp437(static_cast<char32_t>(cp));
      out += c < 0 ? '?' : static_cast<char>(c);
    }
  }
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const std::size_t last = out.find_last_not_of(' ');
  return out.substr(first, last - first + 1);
}

std::optional<std::string> RunRecordLine(std::time_t start,
                                         std::int64_t elapsedSeconds,
                                         std::string_view utf8Command) {
  const auto stamp = StampText(start);
  if (!stamp) return std::nullopt;
  const std::string command = CommandText(utf8Command);
  if (command.empty()) return std::nullopt;
  return *stamp + ElapsedText(elapsedSeconds) + "  " + command + "\r\n";
}

std::optional<std::string> SwitchOnLine(std::time_t at) {
  const auto stamp = StampText(at);
  if (!stamp) return std::nullopt;
  return *stamp + "\r\n";
}

}  // namespace tmx::logger
