/*
 * Converts between code page 437 and UTF-8, with kGlyphs serving both ways. To UTF-8 each byte is
 * an index into the table; the way back decodes a character and searches the table's upper half
 * for it. The two ways are not exact inverses: the symbols shown for control codes do not turn
 * back into those codes.
 */
#include "logdata/cp437.h"

#include <array>

namespace tmx {

namespace {

// Byte 0 shows as a blank; 1-31 and 127 as the symbols a PC screen shows.
constexpr std::array<std::string_view, 256> kGlyphs = {
    " ", "☺", "☻", "♥",      "♦", "♣", "♠",  "•", "◘",  "○", "◙", "♂", "♀", "♪",
    "♫", "☼", "►", "◄",      "↕", "‼", "¶",  "§", "▬",  "↨", "↑", "↓", "→", "←",
    "∟", "↔", "▲", "▼",      " ", "!", "\"", "#", "$",  "%", "&", "'", "(", ")",
    "*", "+", ",", "-",      ".", "/", "0",  "1", "2",  "3", "4", "5", "6", "7",
    "8", "9", ":", ";",      "<", "=", ">",  "?", "@",  "A", "B", "C", "D", "E",
    "F", "G", "H", "I",      "J", "K", "L",  "M", "N",  "O", "P", "Q", "R", "S",
    "T", "U", "V", "W",      "X", "Y", "Z",  "[", "\\", "]", "^", "_", "`", "a",
    "b", "c", "d", "e",      "f", "g", "h",  "i", "j",  "k", "l", "m", "n", "o",
    "p", "q", "r", "s",      "t", "u", "v",  "w", "x",  "y", "z", "{", "|", "}",
    "~", "⌂", "Ç", "ü",      "é", "â", "ä",  "à", "å",  "ç", "ê", "ë", "è", "ï",
    "î", "ì", "Ä", "Å",      "É", "æ", "Æ",  "ô", "ö",  "ò", "û", "ù", "ÿ", "Ö",
    "Ü", "¢", "£", "¥",      "₧", "ƒ", "á",  "í", "ó",  "ú", "ñ", "Ñ", "ª", "º",
    "¿", "⌐", "¬", "½",      "¼", "¡", "«",  "»", "░",  "▒", "▓", "│", "┤", "╡",
    "╢", "╖", "╕", "╣",      "║", "╗", "╝",  "╜", "╛",  "┐", "└", "┴", "┬", "├",
    "─", "┼", "╞", "╟",      "╚", "╔", "╩",  "╦", "╠",  "═", "╬", "╧", "╨", "╤",
    "╥", "╙", "╘", "╒",      "╓", "╫", "╪",  "┘", "┌",  "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π",      "Σ", "σ", "µ",  "τ", "Φ",  "Θ", "Ω", "δ", "∞", "φ",
    "ε", "∩", "≡", "±",      "≥", "≤", "⌠",  "⌡", "÷",  "≈", "°", "∙", "·", "√",
    "ⁿ", "²", "■", "\u00a0",
};

// Takes one whole, well-formed sequence of up to three bytes, enough for the table's glyphs; other
// lengths give 0. For "é", bytes C3 A9, it joins 3 << 6 and 0x29 into 0xE9.
char32_t DecodeUtf8(std::string_view s) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.size() == 1) return b(0);
  if (s.size() == 2) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  if (s.size() == 3)
    return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  return 0;
}

}  // namespace

// The view points into a string literal, so it stays valid for the whole run.
std::string_view Cp437ToUtf8(std::uint8_t c) { return kGlyphs[c]; }

int UnicodeToCp437(char32_t codePoint) {
  if (codePoint >= 32 && codePoint < 127) return static_cast<int>(codePoint);
  // Starts at 128 because printable ASCII is answered above. Bytes 1-31 and 127 are left out, so
  // "♥" gives -1, while "é" gives 130.
  for (int c = 128; c < 256; ++c) {
    if (DecodeUtf8(kGlyphs[c]) == codePoint) return c;
  }
  return -1;
}

std::string Cp437TextToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The cast matters where char is signed: a byte from 128 up would otherwise be a negative index.
  for (char c : text) out += kGlyphs[static_cast<std::uint8_t>(c)];
  return out;
}

std::string Cp437LinesToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      out += c;
    } else {
      out += kGlyphs[static_cast<std::uint8_t>(c)];
    }
  }
  return out;
}

std::string Utf8TextToCp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The length its lead byte gives; 0 for a byte that cannot lead.
    const size_t n = lead < 0x80          ? 1
                     : (lead >> 5) == 6   ? 2
                     : (lead >> 4) == 14  ? 3
                     : (lead >> 3) == 30  ? 4
                                          : 0;
    // The length is tested first, so the loop never reads past the end of a sequence cut short.
    bool whole = n > 0 && i + n <= utf8.size();
    for (size_t k = 1; whole && k < n; ++k)
      whole = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
    if (!whole) {
      out += '?';
      ++i;
      continue;
    }
    // ASCII is copied as it is, control codes included, for which UnicodeToCp437 would return -1.
    if (n == 1) {
      out += utf8[i];
    } else {
      // Beyond the Basic Multilingual Plane nothing is in the code page.
      const int c =
          n == 4 ? -1 : UnicodeToCp437(DecodeUtf8(utf8.substr(i, n)));
      out += c < 0 ? '?' : static_cast<char>(c);
    }
    // Skips the whole sequence, so a character the code page lacks leaves one "?" and not one for
    // each byte.
    i += n;
  }
  return out;
}

}  // namespace tmx
