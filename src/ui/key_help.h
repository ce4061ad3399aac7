// The F1 panel: a screen's keys shown over it until a key is pressed.
#pragma once

#include <string>
#include <string_view>

#include "ui/menu_screen.h"
#include "ui/screen.h"

namespace tmx {

// Draws `lines` (separated by '\n') in a box over the middle of the screen,
// waits for one key, then puts every cell and the cursor back as they were.
// Lines longer than the box are cut.
void ShowKeyHelp(Screen& s, std::string_view lines);

// The keys of a MenuBar call in `mode` over items 1..count: those of the
// mode, then the screen's own (`menu.keyHelp`: what leaves or saves it).
std::string MenuKeyHelp(const MenuScreen& menu, MenuMode mode, int count);

}  // namespace tmx
