// Small text helpers the screens share.
#pragma once

#include <string>
#include <string_view>

#include "ui/screen.h"

namespace tmx {

// The key hint of the pick lists and the search-string form: "use ↑↓ keys
// ..." in code page 437.
inline const std::string kSelectKeyHint =
    "use \x18\x19 keys to select then press [ENTER] or PRESS [ESC] FOR MAIN "
    "MENU";

// The text cut or padded with blanks to exactly `width` characters.
std::string FitTo(std::string text, std::size_t width);
std::string WithoutTrailingBlanks(std::string_view text);
// Console text with a line end, starting at (row, column).
void PrintLineAt(Screen& s, int row, int column, const std::string& text);

}  // namespace tmx
