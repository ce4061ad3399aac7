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

Redaction Redact(const Redactor& redactor, std::string_view text) {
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
  Redaction out;
  if (t.spans.empty()) {
    out.text = std::string(text);
  } else {
    out.text = MaskedText(t, &out.rules);
  }
  return out;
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
