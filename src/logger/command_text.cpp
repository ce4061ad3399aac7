#include "logger/command_text.h"

#include <utility>

#include "logdata/cp437.h"

namespace tmx::logger {

namespace {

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

// The code page 437 byte written for one code point (-1: not UTF-8).
char StandIn(long cp) {
  if (cp < 0) return kUnknownStandIn;
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return kControlStandIn;
  if (cp == ',') return kCommaStandIn;
  if (cp == '"') return kQuoteStandIn;
  const int c = UnicodeToCp437(static_cast<char32_t>(cp));
  return c < 0 ? kUnknownStandIn : static_cast<char>(c);
}

}  // namespace

std::string CommandText(std::string_view utf8, const Redactor& masking) {
  const Redaction masked = Redact(masking, utf8.substr(0, kMaskedBytes));
  utf8 = masked.text;
  std::string out;
  out.reserve(utf8.size() < kMaxCommandChars ? utf8.size() : kMaxCommandChars);
  while (!utf8.empty() && out.size() < kMaxCommandChars) {
    const auto [cp, n] = DecodeOne(utf8);
    utf8.remove_prefix(n);
    out += StandIn(cp);
  }
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const std::size_t last = out.find_last_not_of(' ');
  return out.substr(first, last - first + 1);
}

}  // namespace tmx::logger
