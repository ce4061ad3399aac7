// The user's own masking rules, from "redact.rules" in tmxlog's
// configuration directory ($XDG_CONFIG_HOME/tmxlog/, ~/.config/tmxlog/ when
// that is unset). The file is read only when it is the user's own regular
// file that nobody else may write; otherwise, and for every line that
// cannot be used, one line says so and the built-in rules still apply.
//
// One rule a line; blank lines and lines starting with # are skipped:
//
//   NAME REGEX       mask what REGEX matches: a POSIX extended regular
//                    expression, the rest of the line after the blanks
//                    that follow NAME. When it has a parenthesised group,
//                    only what the first group matched is masked.
//   NAME (?i)REGEX   the same, letters matching in either case.
//   off NAME         switch a built-in rule off.
//
// NAME is 1 to 40 letters, digits, - and _, and not a built-in rule's name.
// The rules see the command line as typed (letters in their case), after
// the built-in rules: a part a built-in rule masked is not masked again.
#pragma once

#include <regex.h>

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logger/redact_text.h"

namespace tmx::logger {

// The most rules and bytes a rule file may hold.
constexpr std::size_t kMaxUserRules = 100;
constexpr std::size_t kMaxRuleFileBytes = 64 * 1024;

// One compiled rule.
struct UserPattern {
  std::string name;
  regex_t re{};
  bool group = false;  // mask the first group only
  UserPattern() = default;
  UserPattern(const UserPattern&) = delete;
  UserPattern& operator=(const UserPattern&) = delete;
  ~UserPattern();
};

struct UserRules {
  std::vector<std::shared_ptr<const UserPattern>> patterns;
  std::vector<std::string> off;  // built-in rules switched off
  std::string warning;           // one line for the user; empty: all read
};

// The rule file's path: $XDG_CONFIG_HOME/tmxlog/redact.rules when that is
// an absolute path, else ~/.config/tmxlog/redact.rules; "" (no file) when
// there is no home directory either.
std::string UserRulesPath();

// Reads the rule file. A file that is not there (or path "") gives no rules
// and no warning; one that cannot be trusted or read gives no rules and a warning.
UserRules ReadUserRules(const std::string& path,
                        std::span<const std::string_view> builtinNames);
// The rules of the file's text (path only names it in the warning).
UserRules ParseUserRules(std::string_view text, const std::string& path,
                         std::span<const std::string_view> builtinNames);

// Marks what the pattern matches in t (under t.rule).
void FindUserPattern(RedactText& t, const UserPattern& pattern);

}  // namespace tmx::logger
