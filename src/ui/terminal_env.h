// What the environment says about the terminal the program runs in: whether
// it can be driven at all, whether it shows UTF-8, whether colour is wanted.
#pragma once

#include <string>
#include <string_view>

namespace tmx {

// How the cells are sent.
struct TerminalStyle {
  // Box and arrow characters as + - | = < > and every other character
  // outside ASCII as ?: the locale is not UTF-8, so its bytes would not show.
  bool ascii = false;
  // NO_COLOR: no colours; the highlight in reverse video, bright text bold.
  bool noColour = false;
};

// False for a TERM the cell screen cannot be drawn on: unset, empty, "dumb"
// or "unknown".
bool TerminalTypeUsable(const char* term);

// The style from NO_COLOR (set and not empty, as no-color.org has it) and
// the codeset of the character locale ("UTF-8" or another name).
TerminalStyle StyleFor(const char* noColor, std::string_view codeset);

// The codeset of the locale the environment chooses for characters
// (LC_ALL, LC_CTYPE, LANG). The program's own locale stays "C". A locale
// that is not installed is judged by its name.
std::string EnvironmentCodeset();

}  // namespace tmx
