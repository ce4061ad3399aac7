// The editor of the twenty categories kept in the configuration: the name
// and the first nineteen match strings of each.
#pragma once

#include "app/app.h"
#include "config/config_slots.h"

namespace tmx {

// The list, then the form of the category picked, until the user leaves for
// the main menu.
void CategoryEditor(App& app);

// Shows the list of the twenty categories, reopening on the one chosen last.
// Returns the category picked (1..20), or 0 when Esc asks for the main menu.
int ShowCategoryList(App& app);

// The form of category n. Esc stores its twenty fields and saves, and the
// result is true (back to the list); any other exit key drops them and the
// result is false (to the main menu).
bool EditCategory(App& app, int n);

}  // namespace tmx
