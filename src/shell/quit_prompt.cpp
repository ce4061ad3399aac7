#include "shell/quit_prompt.h"

#include "ui/menu_bar.h"

namespace tmx {

namespace {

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
  } else {
    ConsolePrint(s,
                 "TMX:Report has ended. Your settings were NOT saved:", true);
    ConsolePrint(s, app.settingsNotSaved, true);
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
    if (key != KeyEnter) continue;
    if (app.menu.results[QuitMenuId] != 2) return false;
    ClearScreen(app.screen);
    ShowCursor(app.screen);
    ClosingPages(app);
    return true;
  }
}

}  // namespace tmx
