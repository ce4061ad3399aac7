// The editor of the twenty categories kept in the configuration: category n
// is named in slot 25n+1 and recognised by match strings in 25n+2..25n+20.
#pragma once

#include "app/app.h"

namespace tmx {

inline constexpr int kCategoryCount = 20;

// Slot k (1 = name, 2..20 = match strings 1..19) of category n.
inline int CategorySlot(int n, int k) { return 25 * n + k; }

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
