#include "detail/detail_report.h"

#include <string>
#include <string_view>

#include "detail/detail_run.h"
#include "ui/menu_bar.h"

namespace tmx {

namespace {

constexpr int kFormMenu = 6;  // shared with the category form
constexpr int kFieldWidth = 20;

// "use ↑↓ keys ..." in code page 437.
const std::string kKeyHint =
    "use \x18\x19 keys to select then press [ENTER] or PRESS [ESC] FOR MAIN "
    "MENU";

std::string FitTo(std::string text, int width) {
  text.resize(static_cast<size_t>(width), ' ');
  return text;
}

std::string WithoutTrailingBlanks(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? "" : text.substr(0, end + 1));
}

void PrintAt(Screen& s, int row, int column, const std::string& text) {
  MoveCursor(s, row, column);
  ConsolePrint(s, text, true);
}

}  // namespace

void DetailReport(App& app) {
  Screen& s = app.screen;
  MenuScreen& m = app.menu;
  ClearScreen(s);
  m.helpTexts[0] = kKeyHint;
  PrintAt(s, 20, 39, "Press [Home] to begin printing");
  PrintAt(s, 4, 4, "Print separate DETAILED REPORTS for each");
  PrintAt(s, 5, 4, "command line containing these characters:");
  for (int k = 1; k <= kSearchStrings; ++k) {
    m.itemTexts[k] = FitTo(app.cfg[SearchSlot(k)], kFieldWidth);
    m.helpTexts[k] = "Type the command line to be detailed";
    m.kinds[k] = TextField;
    m.widths[k] = kFieldWidth;
    m.rows[k] = static_cast<std::int16_t>(k + 5);
    m.columns[k] = 5;
  }
  m.results[kFormMenu] = 1;
  MenuBar(s, m, kFormMenu, " DETAIL ", FormMode, kSearchStrings);
  const int exitKey = m.results[0];
  if (exitKey != KeyEsc && exitKey != ScanHome) return;
  for (int k = 1; k <= kSearchStrings; ++k) {
    app.cfg[SearchSlot(k)] = WithoutTrailingBlanks(m.itemTexts[k]);
  }
  SaveConfig(app.configName, app.cfg);
  if (exitKey == ScanHome) DetailRun(app);
}

}  // namespace tmx
