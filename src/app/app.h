// The process-wide state of one run of the program, owned by main and passed
// by reference to every screen, so each screen also runs headless in a test.
#pragma once

#include <string>

#include "app/purge_memory.h"
#include "output/report_output.h"
#include "app/config_store.h"
#include "ui/menu_screen.h"
#include "ui/screen.h"

namespace tmx {

struct App {
  Screen screen;
  MenuScreen menu;
  std::string configName = "TMXREPT";
  CfgSlots cfg;
  // The report channel stays open from one report to the next.
  ReportOutput output;
  PurgeMemory purge;
};

}  // namespace tmx
