#include "logger/redact.h"

#include <algorithm>

#include "logger/redact_rules.h"

namespace tmx::logger {

namespace {

std::vector<std::string_view> BuiltinNames() {
  std::vector<std::string_view> names;
  for (const BuiltinRule& r : BuiltinRules()) names.push_back(r.name);
  return names;
}

}  // namespace

Redactor BuiltinRedactor() {
  Redactor r;
  for (std::string_view name : BuiltinNames()) r.names.emplace_back(name);
  r.off.assign(r.names.size(), false);
  return r;
}

const Redactor& DefaultRedactor() {
  static const Redactor builtin = BuiltinRedactor();
  return builtin;
}

Redactor LoadRedactor(const std::string& rulesPath) {
  Redactor r = BuiltinRedactor();
  const std::vector<std::string_view> builtins = BuiltinNames();
  UserRules rules = ReadUserRules(rulesPath, builtins);
  for (const std::string& name : rules.off) {
    const auto at = std::find(r.names.begin(), r.names.end(), name);
    if (at != r.names.end()) r.off[at - r.names.begin()] = true;
  }
  for (auto& p : rules.patterns) {
    r.names.push_back(p->name);
    r.off.push_back(false);
    r.user.push_back(std::move(p));
  }
  r.warning = std::move(rules.warning);
  return r;
}

namespace {

// Passes over a line before it is taken as one the rules cannot settle.
constexpr int kMaxPasses = 4;

// One pass of every rule; false when nothing was masked.
bool MaskOnce(const Redactor& redactor, std::string_view text,
              std::string& out, std::vector<std::uint16_t>& rules) {
  // Kept from call to call, so a line costs no allocation of its own.
  thread_local RedactText t;
  AnalyseText(t, text);
  const std::span<const BuiltinRule> builtins = BuiltinRules();
  for (std::size_t i = 0; i < builtins.size(); ++i) {
    if (i < redactor.off.size() && redactor.off[i]) continue;
    t.rule = static_cast<std::uint16_t>(i);
    builtins[i].find(t, builtins[i].arg);
  }
  for (std::size_t k = 0; k < redactor.user.size(); ++k) {
    t.rule = static_cast<std::uint16_t>(builtins.size() + k);
    FindUserPattern(t, *redactor.user[k]);
  }
  if (t.spans.empty()) return false;
  out = MaskedText(t, &rules);
  return true;
}

}  // namespace

// A masked part can change what the rules see next to it (a value cut
// where a quote or an escape stood), so the line is masked again until no
// rule finds more: then masking the result changes nothing, and cleaning a
// log written masked counts nothing. Well-formed lines settle at the second
// pass; one that has not after kMaxPasses is masked from the first place
// any pass changed to its end.
Redaction Redact(const Redactor& redactor, std::string_view text) {
  Redaction result{std::string(text), {}};
  std::string next;
  std::vector<std::uint16_t> rules;
  std::size_t firstChange = text.size();
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    if (!MaskOnce(redactor, result.text, next, rules)) return result;
    for (std::uint16_t r : rules)
      if (std::find(result.rules.begin(), result.rules.end(), r) ==
          result.rules.end())
        result.rules.push_back(r);
    std::sort(result.rules.begin(), result.rules.end());
    const auto diff = std::mismatch(result.text.begin(), result.text.end(),
                                    next.begin(), next.end());
    firstChange = std::min(
        firstChange, static_cast<std::size_t>(diff.first - result.text.begin()));
    result.text.swap(next);
  }
  // Nothing before firstChange was changed by any pass.
  result.text = std::string(text.substr(0, firstChange)) + std::string(kMask);
  return result;
}

std::string RuleCounts(const Redactor& redactor,
                       const std::vector<std::int64_t>& perRule) {
  std::string s;
  for (std::size_t i = 0; i < perRule.size() && i < redactor.names.size();
       ++i) {
    if (perRule[i] == 0) continue;
    if (!s.empty()) s += ", ";
    s += redactor.names[i] + " " + std::to_string(perRule[i]);
  }
  return s;
}

}  // namespace tmx::logger
