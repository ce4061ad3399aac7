// The process-wide state of one run of the program, owned by main and passed
// by reference to every screen, so each screen also runs headless in a test.
#pragma once

#include <string>

#include "shell/config_store.h"
#include "ui/menu_screen.h"
#include "ui/screen.h"

namespace tmx {

struct App {
  Screen screen;
  MenuScreen menu;
  std::string configName = "TMXREPT";
  CfgSlots cfg;
};

}  // namespace tmx
