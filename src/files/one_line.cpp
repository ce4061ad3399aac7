/*
 * Copies a message byte by byte and replaces control characters with visible escapes.
 */
#include "files/one_line.h"

namespace tmx {

namespace {

// Always two digits: 0x1b gives 1 and 11, so \x1b.
void Hex(std::string& out, unsigned char c) {
  constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[c >> 4];
  out += kDigits[c & 15];
}

}  // namespace

std::string OneLine(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  for (std::size_t i = 0; i < message.size(); ++i) {
    const auto c = static_cast<unsigned char>(message[i]);
    // 0 stands for the end, so a final 0xC2 is copied as it is.
    const auto next =
        i + 1 < message.size() ? static_cast<unsigned char>(message[i + 1]) : 0;
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      Hex(out, c);
    } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      Hex(out, c);
      Hex(out, next);
      // The second byte has been written too and must not be read again.
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace tmx
