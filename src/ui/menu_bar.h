// The one routine that runs every menu, pick list, form and prompt.
#pragma once

#include <string_view>

#include "ui/menu_screen.h"
#include "ui/screen.h"

namespace tmx {

// Draws the frame and items 1..count of `menu`, keeps one item highlighted,
// hands keys on fields to the field editor and returns on an exit key:
// results[0] = exit key (13, 27, or the scan code 71, 73, 79, 81, 82, 83),
// results[menuId] = current item, helpTexts[0] = "".
void MenuBar(Screen& s, MenuScreen& menu, int menuId, std::string_view title,
             MenuMode mode, int count);

}  // namespace tmx
