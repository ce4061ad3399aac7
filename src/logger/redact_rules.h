// The built-in masking rules: one table of named rules, each finding the
// secret parts of a command line (redact_text.h) and nothing else, so the
// program, its options and the shape of the line stay as typed:
//   mysql -p****   curl -u me:****   Authorization: Bearer ****
//   GITHUB_TOKEN=****   https://me:****@host/   ghp_****
//
// Rules come in table order; where two would mask overlapping parts the
// earlier one's part is taken. The ones that need a context (a program, a
// header, a key name) come first, the token formats after them, so a key
// named for a secret masks its whole value before a format would mask a
// part of it.
//
// Telling a secret from an ordinary word: a program's own password option
// (mysql -p, sshpass -p, docker login -p), a header or a URL's user part
// are secret by their place; a key name (NAME=VALUE, --name VALUE,
// "name": "value") says a secret when its last word is one (TOKEN, SECRET,
// PASSWORD, PASSWD, PASSPHRASE, PASS, PWD, API KEY, ACCESS KEY, PRIVATE
// KEY ...), and only weakly when it is KEY, AUTH or CREDENTIALS alone: then
// the value must look random too. A token format is secret by its prefix
// and length (the published formats of cloud, source-hosting and chat
// services). Values that only refer to a secret ($VAR, $(cmd), a path) are
// left alone.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "logger/redact_text.h"

namespace tmx::logger {

struct BuiltinRule {
  std::string_view name;  // as counted, shown and switched off
  std::string_view what;  // one line: what it masks
  void (*find)(RedactText& t, int arg);
  int arg;  // which rows of the rule's own table it reads
};

std::span<const BuiltinRule> BuiltinRules();

// What a key name says of its value.
enum class NameSays { Nothing, Weak, Strong };
NameSays ClassifyName(std::string_view name);

// The value tests: a value a strong name gives is masked unless it only
// refers to the secret (starts with $ or `, is a path) or is a word such as
// true, none, prompt, or shorter than three characters; a weak name's value
// must be at least 16 characters of letters of both cases and digits.
bool PlainSecretValue(std::string_view value);
bool RandomLookingValue(std::string_view value);

}  // namespace tmx::logger
