// Text for a message of one line. Messages name files, and a name may hold
// any byte but "/" and NUL: a line end in it would split the message in two,
// and an escape sequence would reach the terminal. So every control
// character of a message (C0, DEL, and C1 written in UTF-8) is shown
// escaped, the way C writes it: \n, \r, \t, else \xHH (C1: \xC2\xHH).
#pragma once

#include <string>
#include <string_view>

namespace tmx {

std::string OneLine(std::string_view message);

}  // namespace tmx
