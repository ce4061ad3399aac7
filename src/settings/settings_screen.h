// The form for the report settings, slots 1 to 12 of the configuration.
#pragma once

#include <string>

#include "app/app.h"

namespace tmx {

// Shows slots 1..12 as twelve fields, always opening on "LOG FILE: ". Every
// exit key (Esc too: it does not cancel) stores the fields, trailing blanks
// removed, and saves the configuration; then returns to the main menu.
void SettingsScreen(App& app);

// The label of the field that edits setting slot 1..12, without its colon
// ("PC POWER SUPPLY WATTS"); "" for any other slot.
std::string SettingLabel(int slot);

}  // namespace tmx
