/*
 * Asks for confirmation through a MenuBar bar menu and, on YES, writes two console pages before
 * telling the caller that the program ends. The first page waits for a line of input; the second
 * uses app.settingsNotSaved and app.replacedSlots to say what became of the settings. NO and Esc
 * return false without showing either page.
 */
#include "shell/quit_prompt.h"

#include <algorithm>
#include <string>
#include <vector>

#include "config/config_slots.h"
#include "files/one_line.h"
#include "settings/settings_screen.h"
#include "ui/menu_bar.h"

namespace tmx {

namespace {

// What the slots a save replaced hold, for one line: setting labels, the
// categories by number, the detail strings once.
std::string ReplacedNames(const std::vector<int>& slots) {
  std::vector<std::string> names;
  for (const int k : slots) {
    std::string name = SettingLabel(k);
    // Slot 60 gives 60 / 25 = 2, so slots 50 to 74 all become CATEGORY #2, which the duplicate
    // check below lists once.
    if (k >= 25 && k <= 25 * kCategories + 24)  // category n: 25n to 25n+24
      name = "CATEGORY #" + std::to_string(k / 25);
    if (k >= SearchSlot(1) && k <= SearchSlot(kSearchStrings))
      name = "DETAIL STRINGS";
    if (name.empty()) name = "LINE " + std::to_string(k);
    if (std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(name);
  }
  std::string line;
  for (const std::string& name : names)
    line += (line.empty() ? "" : ", ") + name;
  return line;
}

// One line saying where this run's save replaced another window's change.
std::string ReplacedLine(const App& app) {
  std::string line = "Another window's change was replaced by yours: " +
                     ReplacedNames(app.replacedSlots);
  // The fixed words take 47 characters, which leaves 33 for the names. A longer line is cut to 76,
  // and the 4 characters of " ..." bring it to exactly 80.
  if (line.size() > 80) line = line.substr(0, 76) + " ...";
  return line;
}

void ClosingPages(App& app) {
  Screen& s = app.screen;
  ClearScreen(s);
  ConsolePrint(s, "TMX:Report - reports from the PC activity log", true);
  ConsolePrint(s, "", true);
  ConsolePrint(s, "Thank you for using TMX:Report.", true);
  ConsolePrint(s, "", true);
  ConsolePrint(s, "  Start it again with:  tmxreport [configuration name]",
               true);
  ConsolePrint(s,
               "  Its settings are kept in " + ConfigFileName(app.configName) +
                   " in the current directory.",
               true);
  ConsolePrint(s, "  The README that comes with the program explains every",
               true);
  ConsolePrint(s, "  screen and setting, how to collect an activity log on",
               true);
  ConsolePrint(s, "  Linux, and how the printer outputs LPT1 and LPT2 work.",
               true);
  ConsolePrint(s, "", true);
  ConsolePrint(s, "press [Enter]...", false);
  ReadConsoleLine(s);
  ClearScreen(s);
  if (app.settingsNotSaved.empty()) {
    ConsolePrint(s, "TMX:Report has ended. Your settings were saved each time",
                 true);
    ConsolePrint(
        s, "you left a form; the activity log is only changed by PURGE.", true);
    if (!app.replacedSlots.empty()) ConsolePrint(s, ReplacedLine(app), true);
  } else {
    ConsolePrint(s,
                 "TMX:Report has ended. Your settings were NOT saved:", true);
    ConsolePrint(s, OneLine(app.settingsNotSaved), true);
    ConsolePrint(s, "The activity log is only changed by PURGE.", true);
  }
  ConsolePrint(s, "Goodbye.", false);
}

}  // namespace

bool QuitPrompt(App& app) {
  for (;;) {
    ClearScreen(app.screen);
    app.menu.itemTexts[1] = "NO";
    app.menu.itemTexts[2] = "YES";
    app.menu.helpTexts[1] = "Are you sure?";
    app.menu.helpTexts[2] = "Are you sure?";
    MenuBar(app.screen, app.menu, QuitMenuId, "  QUIT  ", BarMode, 2);
    int key = app.menu.results[0];
    if (key == KeyEsc) return false;
    // MenuBar also returns on Home, End, PgUp, PgDn, Ins and Del; these answer nothing, so the
    // question is drawn again.
    if (key != KeyEnter) continue;
    // A typed Y or N arrives here as Enter too: MenuBar moves to the item with that first letter
    // and reports KeyEnter.
    if (app.menu.results[QuitMenuId] != 2) return false;
    ClearScreen(app.screen);
    // MenuBar hid the cursor when it drew its frame; the first closing page reads a line and needs
    // it back.
    ShowCursor(app.screen);
    ClosingPages(app);
    return true;
  }
}

}  // namespace tmx
