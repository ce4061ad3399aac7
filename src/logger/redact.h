// Masking the secrets of a command line: the one rule set, the built-in
// table (redact_rules.h) with the user's own rules after it
// (redact_user_rules.h), used for every command line before it becomes a
// record (`tmxlog run` from both shell hooks, every importer) and by
// `tmxlog redact` on a log that is written already.
//
// A masked part becomes "****"; nothing else of the line changes, so the
// record keeps its fields, gains no comma or quote and is still read as the
// same program. Masking a masked line again changes nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "logger/redact_user_rules.h"

namespace tmx::logger {

struct Redactor {
  // Every rule by its number: the built-in ones in table order, then the
  // user's.
  std::vector<std::string> names;
  std::vector<bool> off;
  std::vector<std::shared_ptr<const UserPattern>> user;  // after the table
  std::string warning;  // one line about the rule file; empty when none
};

// The built-in rules alone.
Redactor BuiltinRedactor();
// The same, made once: what a writer not handed the user's rules masks with.
const Redactor& DefaultRedactor();
// The built-in rules and those of the rule file at rulesPath (see
// redact_user_rules.h); a file that could not be used leaves a warning.
Redactor LoadRedactor(const std::string& rulesPath);

struct Redaction {
  std::string text;
  std::vector<std::uint16_t> rules;  // the rules that masked a part
};

Redaction Redact(const Redactor& redactor, std::string_view text);

// "rule 3, other 1": the rules with a count above 0, in rule order.
std::string RuleCounts(const Redactor& redactor,
                       const std::vector<std::int64_t>& perRule);

}  // namespace tmx::logger
