/*
 * Shows the search strings of the configuration as a form and, depending on the key that leaves
 * it, stores them and starts the listings. Edits live in the menu's item texts until they are
 * copied back.
 */
#include "detail/detail_report.h"

#include <string>
#include <string_view>

#include "app/config_save.h"
#include "detail/detail_run.h"
#include "ui/menu_bar.h"
#include "ui/text.h"

namespace tmx {

namespace {

constexpr int kFieldWidth = 20;

}  // namespace

void DetailReport(App& app) {
  Screen& s = app.screen;
  MenuScreen& m = app.menu;
  RefreshAppConfig(app);
  ClearScreen(s);
  m.helpTexts[0] = kSelectKeyHint;
  PrintLineAt(s, 20, 39, "Press [Home] to begin printing");
  PrintLineAt(s, 4, 4, "Print separate DETAILED REPORTS for each");
  PrintLineAt(s, 5, 4, "command line containing these characters:");
  for (int k = 1; k <= kSearchStrings; ++k) {
    m.itemTexts[k] = FitTo(app.cfg[SearchSlot(k)], kFieldWidth);
    m.helpTexts[k] = "Type the command line to be detailed";
    m.kinds[k] = TextField;
    m.widths[k] = kFieldWidth;
    // String 1 stands on row 6 and string 20 on row 25, below the two prompt lines.
    m.rows[k] = static_cast<std::int16_t>(k + 5);
    m.columns[k] = 5;
  }
  m.keyHelp = "Esc              saves the strings and leaves\n"
              "Home             saves them and prints the listings\n"
              "End PgUp PgDn Ins Del  leave them unsaved";
  m.results[FormMenuId] = 1;
  MenuBar(s, m, FormMenuId, " DETAIL ", FormMode, kSearchStrings);
  const int exitKey = m.results[0];
  if (exitKey != KeyEsc && exitKey != ScanHome) return;
  for (int k = 1; k <= kSearchStrings; ++k) {
    app.cfg[SearchSlot(k)] = WithoutTrailingBlanks(m.itemTexts[k]);
  }
  SaveAppConfig(app);
  // The run takes its strings from the configuration, not from the form, so they must be copied
  // back before this.
  if (exitKey == ScanHome) DetailRun(app);
}

}  // namespace tmx
