// Screens as text, for tests and for what stays on the terminal at exit.
#pragma once

#include <string>

#include "ui/screen.h"

namespace tmx {

// Row as UTF-8 text (trailing blanks kept), columns from..to inclusive.
std::string RowText(const Screen& s, int row, int from = 1, int to = kCols);
// Row attributes as letters: H highlight, N normal, B bright, ? other.
std::string RowAttrs(const Screen& s, int row, int from = 1, int to = kCols);
// Row bytes (code page 437) of columns from..to.
std::string RowBytes(const Screen& s, int row, int from = 1, int to = kCols);

}  // namespace tmx
