// The QUIT entry: confirmation and the closing pages.
#pragma once

#include "app/app.h"

namespace tmx {

// Asks NO / YES. Returns false for NO or Esc; for YES shows the closing pages
// (the second stays on the screen) and returns true: the program ends.
bool QuitPrompt(App& app);

}  // namespace tmx
