// The DETAIL entry of the main menu: the screen of the twenty search strings
// (configuration slots 551-570), from which the listings are started.
#pragma once

#include "app/app.h"
#include "config/config_slots.h"

namespace tmx {

// Esc stores the strings and returns; Home stores them and runs the listings;
// PgUp, End, PgDn, Ins and Del return without storing.
void DetailReport(App& app);

}  // namespace tmx
