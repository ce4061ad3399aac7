// The DETAIL entry of the main menu: the screen of the twenty search strings
// (configuration slots 551-570), from which the listings are started.
#pragma once

#include "app/app.h"

namespace tmx {

inline constexpr int kSearchStrings = 20;

// Slot of search string k (1..20).
inline int SearchSlot(int k) { return 550 + k; }

// Esc stores the strings and returns; Home stores them and runs the listings;
// PgUp, End, PgDn, Ins and Del return without storing.
void DetailReport(App& app);

}  // namespace tmx
