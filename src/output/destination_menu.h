// Where a report goes: the screen or a printer on LPT1 or LPT2.
#pragma once

#include <string>

#include "ui/menu_screen.h"
#include "ui/screen.h"

namespace tmx {

// Shows SCREEN / 1-LPT1 / 2-LPT2 (always starting on SCREEN) and returns
// "CON", "LPT1" or "LPT2"; "" when it was left with any key but Enter or a
// pick letter.
std::string ChooseDestination(Screen& s, MenuScreen& m);

}  // namespace tmx
