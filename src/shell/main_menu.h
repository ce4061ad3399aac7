// Start-up, the title screen and the main menu loop.
#pragma once

#include "app/app.h"

namespace tmx {

// Loads the configuration, shows the title, runs the main menu until QUIT is
// confirmed and its closing pages are shown; then returns.
void RunProgram(App& app);

void TitleScreen(App& app);
// Returns when QUIT has been confirmed.
void MainMenu(App& app);

}  // namespace tmx
