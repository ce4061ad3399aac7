// Start-up, the title screen and the main menu loop.
#pragma once

#include <string>
#include <vector>

#include "app/app.h"

namespace tmx {

// Loads the configuration, shows the title, runs the main menu until QUIT is
// confirmed and its closing pages are shown; then returns.
void RunProgram(App& app);

// The title box; below it one line for each problem found at start, then
// the lines of what the start finished of interrupted runs (a purge, a
// printout).
void TitleScreen(App& app, const std::vector<std::string>& finished = {});
// Returns when QUIT has been confirmed.
void MainMenu(App& app);

}  // namespace tmx
