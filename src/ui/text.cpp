/*
 * Pads, cuts and trims text with blanks, and prints console lines at a chosen position.
 */
#include "ui/text.h"

namespace tmx {

std::string FitTo(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

std::string WithoutTrailingBlanks(std::string_view text) {
  // Text that is empty or all blanks gives npos, hence "".
  std::size_t end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? ""
                                                   : text.substr(0, end + 1));
}

void PrintLineAt(Screen& s, int row, int column, const std::string& text) {
  MoveCursor(s, row, column);
  ConsolePrint(s, text, true);
}

}  // namespace tmx
