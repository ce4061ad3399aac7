#include "shell/main_menu.h"

#include <array>
#include <string>

#include "config/config_slots.h"
#include "config/report_settings.h"
#include "categories/category_editor.h"
#include "detail/detail_report.h"
#include "files/one_line.h"
#include "files/safe_file.h"
#include "files/same_file.h"
#include "output/printer_note.h"
#include "purge/purge_log.h"
#include "report/report_run.h"
#include "engine/switch_on.h"
#include "settings/settings_screen.h"
#include "shell/quit_prompt.h"
#include "ui/menu_bar.h"

namespace tmx {

namespace {

struct MainEntry {
  const char* text;
  const char* help;
};

constexpr std::array<MainEntry, 6> kEntries = {{
    {"SETTINGS", "Set up program & REPORT settings"},
    {"REPORT", "Print or display REPORTS"},
    {"DETAIL", "Detail the usage of specific programs"},
    {"CATEGORIES", "Define program categories"},
    {"PURGE", "Purge old Log records"},
    {"QUIT", "Leave program"},
}};

// A line of the title box: the text framed by double bars, 43 wide inside.
std::string BoxLine(const std::string& text) {
  std::string inner = text;
  inner.resize(43, ' ');
  return "\xBA" + inner + "\xBA";
}

// Starts the feature named by the first letter of the chosen entry; returns
// true when the program is to end.
bool StartFeature(App& app, char letter) {
  switch (letter) {
    case 'R': ReportRun(app); return false;
    case 'S': SettingsScreen(app); return false;
    case 'C': CategoryEditor(app); return false;
    case 'D': DetailReport(app); return false;
    case 'P': PurgeLog(app); return false;
    case 'Q': return QuitPrompt(app);
    default: return false;
  }
}

}  // namespace

void TitleScreen(App& app, const std::vector<std::string>& finished) {
  Screen& s = app.screen;
  const std::string rule(43, '\xCD');
  ConsolePrint(s, "\xC9" + rule + "\xBB", true);
  ConsolePrint(s, BoxLine(" TMX:Report: TMXLog report program    V1.4"), true);
  ConsolePrint(s, BoxLine(""), true);
  ConsolePrint(s, BoxLine(" Time per category, switch-on hours, power"), true);
  ConsolePrint(s, BoxLine(" costs, detail listings and spreadsheet"), true);
  ConsolePrint(s, BoxLine(" export, for a Linux terminal."), true);
  ConsolePrint(s, "\xC8" + rule + "\xBC", true);
  ConsolePrint(s,
               "The 1.5K TMX:Log program keeps an record of your PC activity, "
               "automatically.",
               true);
  ConsolePrint(s,
               "The analysis program will separate and subtotal your log "
               "entries by category.",
               true);
  // A configuration that exists but cannot be read is never saved over.
  MoveCursor(s, 11, 1);
  if (!app.configProblem.empty()) {
    ConsolePrint(s, OneLine(app.configProblem) + "; SETTINGS WILL NOT BE SAVED",
                 true);
  }
  for (const std::string& line : finished) ConsolePrint(s, OneLine(line), true);
  AnyKeyPrompt(s, 25, 1);
}

void MainMenu(App& app) {
  for (;;) {
    ClearScreen(app.screen);
    for (size_t i = 0; i < kEntries.size(); ++i) {
      app.menu.itemTexts[i + 1] = kEntries[i].text;
      app.menu.helpTexts[i + 1] = kEntries[i].help;
    }
    MenuBar(app.screen, app.menu, MainMenuId, "  MAIN  ", BarMode, 6);
    if (app.menu.results[0] != KeyEnter) continue;
    char letter = app.menu.itemTexts[app.menu.results[MainMenuId]][0];
    if (StartFeature(app, letter)) return;
  }
}

// What an interrupted earlier run left of the program's own temporary
// files, and only what no running instance holds; and the copies of the
// log that killed imports of tmxlog left beside it.
void RemoveOwnLeftovers(const App& app) {
  const ReportSettings settings = TakeReportSettings(app.cfg);
  const std::string& log = settings.logName;
  for (const std::string& target :
       {ConfigFileName(app.configName), std::string(kUsageFileName),
        settings.exportName, log,
        log.empty() ? std::string() : PurgeIntentName(log)}) {
    RemoveLeftovers(target);
  }
  if (log.empty()) return;
  // Beside the file the log leads to, where the merge writes.
  const std::string real = RealPath(log);
  RemoveLeftovers(real);
  RemoveLeftoversOfDeadProcesses(real, kMergeCopyInfix);
}

void RunProgram(App& app) {
  app.configProblem = LoadConfig(app.configName, app.cfg);
  app.cfgInFile = app.cfg;
  std::vector<std::string> finished;
  const std::string purge =
      FinishLeftoverPurge(LogFileName(app.cfg[kLogNameSlot]), app.files);
  if (!purge.empty()) finished.push_back(purge);
  // Printouts a kill cut short are taken out of LPT1, LPT2 and the other
  // printer files here.
  for (std::string& line : FinishPrinterNotes(".")) {
    finished.push_back(std::move(line));
  }
  RemoveOwnLeftovers(app);
  ClearScreen(app.screen);
  MoveCursor(app.screen, 1, 1);
  HideCursor(app.screen);
  TitleScreen(app, finished);
  MainMenu(app);
}

}  // namespace tmx
