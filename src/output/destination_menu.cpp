/*
 * Labels the three choices, runs the bar menu and maps the picked position to a device name.
 */
#include "output/destination_menu.h"

#include "ui/menu_bar.h"

namespace tmx {

std::string ChooseDestination(Screen& s, MenuScreen& m) {
  m.itemTexts[1] = "SCREEN";
  m.itemTexts[2] = "1-LPT1";
  m.itemTexts[3] = "2-LPT2";
  m.helpTexts[1] = "Send the report to the display";
  m.helpTexts[2] = "Send the report to PRINTER on LPT1:";
  m.helpTexts[3] = "Send the report to PRINTER on LPT2:";
  m.results[DestinationMenuId] = 1;
  MenuBar(s, m, DestinationMenuId, " REPORT ", BarMode, 3);
  if (m.results[0] != KeyEnter) return "";
  static constexpr const char* kDevices[] = {"CON", "LPT1", "LPT2"};
  // Menu positions count from 1, the array from 0: a pick of 2 returns "LPT1".
  return kDevices[m.results[DestinationMenuId] - 1];
}

}  // namespace tmx
