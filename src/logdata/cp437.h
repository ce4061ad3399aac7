// Code page 437, the character set of every screen text and file, shown on a
// UTF-8 terminal through one 256-entry table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tmx {

// The UTF-8 glyph of a code page 437 byte (control codes as their symbols).
std::string_view Cp437ToUtf8(std::uint8_t c);
// The code page 437 byte showing a Unicode code point, or -1 when it has none.
int UnicodeToCp437(char32_t codePoint);
std::string Cp437TextToUtf8(std::string_view text);
// Lines of code page 437 text for a UTF-8 terminal: every byte as the
// screen shows it but the line feeds, which stay line ends.
std::string Cp437LinesToUtf8(std::string_view text);
// UTF-8 text (a command-line argument) in code page 437, as typed keys
// come in: a character the code page lacks, or a broken sequence, is "?".
std::string Utf8TextToCp437(std::string_view utf8);

}  // namespace tmx
