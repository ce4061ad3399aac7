// The save of the configuration when a form is left, for every form alike.
#pragma once

#include "app/app.h"

namespace tmx {

// Saves the slots this run changed onto the configuration file as it is
// now (SaveChangedSlots), unless it could not be read at start (it would be
// replaced by what this run knows of it); a visit that changed nothing
// writes nothing. The slots whose change by another window it replaced are
// added to app.replacedSlots. When the save is refused or fails, "SETTINGS
// NOT SAVED: " and the reason are shown in one line with the any-key
// prompt, and the run remembers it for the closing page. True when the
// file now holds the slots.
bool SaveAppConfig(App& app);

// What another window saved since this run last read or wrote the file:
// each slot this run has not changed takes the file's text, so a form shows
// the configuration as it is now. Called as a form opens; a file that
// cannot be read now changes nothing (its save will say why).
void RefreshAppConfig(App& app);

}  // namespace tmx
