#include "logger/redact_user_rules.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "files/small_file.h"
#include "logdata/user_paths.h"

namespace tmx::logger {

UserPattern::~UserPattern() { ::regfree(&re); }

namespace {

bool ValidName(std::string_view name) {
  if (name.empty() || name.size() > 40) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return IsAlnum(c) || c == '-' || c == '_';
  });
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' ||
                        s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Patterns whose compiled form could take memory without bound are refused:
// regcomp unrolls a repetition of a repetition (a++, (a{9}){9}...) into its
// automaton, so the bounds are small, stacked ones are refused, and the
// pattern is short.
constexpr std::size_t kMaxPatternBytes = 200;
constexpr int kMaxRepeat = 50;

const char* UnboundedPattern(std::string_view p) {
  if (p.size() > kMaxPatternBytes) return "a pattern longer than 200 bytes";
  bool repeated = false;  // the token before was a repetition
  char before = 0;        // the last character of the token before
  int groups = 0;         // repeated groups
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char c = p[i];
    if (c == '\\') {
      ++i;
      repeated = false;
      before = 'x';
      continue;
    }
    if (c != '*' && c != '+' && c != '?' && c != '{') {
      repeated = false;
      before = c;
      continue;
    }
    if (repeated) return "a repetition repeated";
    if (before == ')' && ++groups > 2) return "more than two repeated groups";
    for (int n = 0; c == '{' && i + 1 < p.size() && p[i] != '}';) {
      const char d = p[++i];
      n = d == ',' ? 0 : d >= '0' && d <= '9' ? n * 10 + (d - '0') : n;
      if (n > kMaxRepeat) return "a repetition above {50}";
    }
    repeated = true;
  }
  return nullptr;
}

// Reads one rule line into rules; the problem, or "" when it was used.
std::string ParseLine(std::string_view line, UserRules& rules,
                      std::span<const std::string_view> builtins) {
  const std::size_t blank = line.find_first_of(" \t");
  if (blank == std::string_view::npos) return "a name without a pattern";
  const std::string_view name = line.substr(0, blank);
  std::string_view rest = Trim(line.substr(blank));
  const auto isBuiltin = [&](std::string_view n) {
    return std::find(builtins.begin(), builtins.end(), n) != builtins.end();
  };
  if (name == "off") {
    if (!isBuiltin(rest)) return "off names no built-in rule";
    rules.off.emplace_back(rest);
    return "";
  }
  if (!ValidName(name)) return "a name of letters, digits, - and _ first";
  const bool taken = std::any_of(
      rules.patterns.begin(), rules.patterns.end(),
      [&](const auto& p) { return p->name == name; });
  if (isBuiltin(name) || taken) return "a rule of that name exists already";
  if (rules.patterns.size() >= kMaxUserRules) return "more than 100 rules";
  int flags = REG_EXTENDED;
  if (rest.substr(0, 4) == "(?i)") {
    flags |= REG_ICASE;
    rest.remove_prefix(4);
  }
  if (rest.empty()) return "a name without a pattern";
  if (const char* why = UnboundedPattern(rest)) return why;
  auto p = std::make_shared<UserPattern>();
  p->name = std::string(name);
  const int rc = ::regcomp(&p->re, std::string(rest).c_str(), flags);
  if (rc != 0) {
    char why[128];
    ::regerror(rc, &p->re, why, sizeof why);
    return std::string("a pattern that cannot be read (") + why + ")";
  }
  p->group = p->re.re_nsub > 0;
  rules.patterns.push_back(std::move(p));
  return "";
}

// The file's text into text; false, with the reason in why, when it cannot
// be trusted or read. A missing file reads as an empty one.
bool ReadTrusted(const std::string& path, std::string& text,
                 std::string& why) {
  tmx::SmallFileRules rules;
  rules.most = kMaxRuleFileBytes;
  rules.followLink = true;
  rules.own = tmx::Own::Private;
  tmx::SmallFile file = tmx::ReadSmallFile(path, rules);
  switch (file.fault) {
    case tmx::ReadFault::None: text = std::move(file.text); return true;
    case tmx::ReadFault::Missing: return true;
    case tmx::ReadFault::NotRegular: why = "not a regular file"; break;
    case tmx::ReadFault::NotYours: why = "not your own file"; break;
    case tmx::ReadFault::OthersMayWrite: why = "others may write it"; break;
    case tmx::ReadFault::TooLarge: why = "larger than 64 KB"; break;
    case tmx::ReadFault::Link:
    case tmx::ReadFault::CannotRead: why = std::strerror(file.error); break;
  }
  return false;
}

}  // namespace

std::string UserRulesPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/')
    return std::string(xdg) + "/tmxlog/redact.rules";
  const std::string home = tmx::HomeDirectory();
  return home.empty() || home[0] != '/' ? ""
                                        : home + "/.config/tmxlog/redact.rules";
}

UserRules ParseUserRules(std::string_view text, const std::string& path,
                         std::span<const std::string_view> builtinNames) {
  UserRules rules;
  std::string first;
  std::size_t bad = 0, number = 0;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::string_view line = Trim(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++number;
    if (line.empty() || line.front() == '#') continue;
    const std::string problem = ParseLine(line, rules, builtinNames);
    if (problem.empty()) continue;
    if (bad++ == 0)
      first = path + " line " + std::to_string(number) + ": " + problem;
  }
  if (bad > 0) {
    rules.warning = first + "; that rule is left out";
    if (bad > 1)
      rules.warning += " (" + std::to_string(bad - 1) + " more lines too)";
  }
  return rules;
}

UserRules ReadUserRules(const std::string& path,
                        std::span<const std::string_view> builtinNames) {
  if (path.empty()) return {};
  std::string text, why;
  if (!ReadTrusted(path, text, why)) {
    UserRules none;
    none.warning = path + ": not read (" + why + "); the built-in rules apply";
    return none;
  }
  return ParseUserRules(text, path, builtinNames);
}

void FindUserPattern(RedactText& t, const UserPattern& pattern) {
  // regexec reads up to a NUL: a NUL in the text is seen as a blank.
  std::string text(t.text);
  std::replace(text.begin(), text.end(), '\0', ' ');
  std::size_t at = 0;
  while (at <= text.size()) {
    regmatch_t m[2];
    const int flags = at > 0 ? REG_NOTBOL : 0;
    if (::regexec(&pattern.re, text.c_str() + at, 2, m, flags) != 0) break;
    const regmatch_t& part = pattern.group && m[1].rm_so >= 0 ? m[1] : m[0];
    Mask(t, at + static_cast<std::size_t>(part.rm_so),
         at + static_cast<std::size_t>(part.rm_eo));
    const auto end = static_cast<std::size_t>(m[0].rm_eo);
    at += end > static_cast<std::size_t>(m[0].rm_so) ? end : end + 1;
  }
}

}  // namespace tmx::logger
