// The masking rules on any bytes as a command line, with a user rule of the
// input's own choosing: masking never adds a byte the log's reader takes as
// structure (comma, double quote, line ends, Ctrl-Z, NUL), what it makes
// is at most four times as long, and masking that again changes nothing, so
// `tmxlog redact` on a log written masked finds nothing to count.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "logger/redact.h"

using namespace tmx::logger;
using tmx::fuzz::Require;

namespace {

std::size_t Structure(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    n += c == ',' || c == '"' || c == '\r' || c == '\n' || c == '\x1a' ||
         c == '\0';
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // A first line "rule NAME REGEX" is a user rule file of one line.
  Redactor r = BuiltinRedactor();
  if (input.substr(0, 5) == "rule ") {
    const std::size_t nl = input.find('\n');
    const std::string file(input.substr(5, nl == std::string_view::npos
                                               ? std::string_view::npos
                                               : nl - 5));
    const UserRules rules = ParseUserRules(file, "F", {});
    for (const auto& p : rules.patterns) {
      r.names.push_back(p->name);
      r.off.push_back(false);
      r.user.push_back(p);
    }
    input.remove_prefix(nl == std::string_view::npos ? input.size() : nl + 1);
  }
  const Redaction once = Redact(r, input);
  Require(Structure(once.text) <= Structure(input),
          "masking added a structure byte");
  Require(once.text.size() <= 4 * input.size() + 4, "masking grew the line");
  Require(once.rules.empty() == (once.text == input),
          "rules said without a change, or a change without a rule");
  const Redaction twice = Redact(r, once.text);
  Require(twice.text == once.text && twice.rules.empty(),
          "masking a masked line changed it again");
  return 0;
}
