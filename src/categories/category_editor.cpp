/*
 * Alternates between a list of categories and the form of the one picked. Both hand their fields
 * to MenuBar in app.menu and read the answer there: results[0] is the key that ended the menu, and
 * the entry under the menu's own id is the current item. They share the same arrays, so each fills
 * them anew before showing. Typed text reaches app.cfg only on Esc.
 */
#include "categories/category_editor.h"

#include <string>
#include <string_view>

#include "app/config_save.h"
#include "ui/menu_bar.h"
#include "ui/text.h"

namespace tmx {

namespace {

constexpr int kListWidth = 30;
constexpr int kFieldWidth = 20;
constexpr int kFormFields =
    1 + kEditedMatchStrings;  // the name, then the strings

// The slot that field k of category n's form edits.
int FieldSlot(int n, int k) {
  // Field 1 is the name, field 2 is match string 1, and so on up to field 20 with string 19.
  return k == 1 ? CategoryNameSlot(n) : MatchStringSlot(n, k - 1);
}

}  // namespace

int ShowCategoryList(App& app) {
  MenuScreen& m = app.menu;
  for (;;) {
    RefreshAppConfig(app);
    ClearScreen(app.screen);
    m.helpTexts[0] = kSelectKeyHint;
    for (int n = 1; n <= kCategories; ++n) {
      m.itemTexts[n] = FitTo(
          std::to_string(n) + " " + app.cfg[CategoryNameSlot(n)], kListWidth);
      m.helpTexts[n] = "SELECT A CATEGORY THEN PRESS [ENTER]";
      m.kinds[n] = PickItem;
      m.rows[n] = static_cast<std::int16_t>(n + 3);
      m.columns[n] = 1;
    }
    // The list's current item is left alone so it reopens on the last choice.
    MenuBar(app.screen, m, CategoryListMenuId, "CATEGORY", FormMode,
            kCategories);
    if (m.results[0] == KeyEsc) return 0;
    if (m.results[0] == KeyEnter) return m.results[CategoryListMenuId];
  }
}

bool EditCategory(App& app, int n) {
  Screen& s = app.screen;
  MenuScreen& m = app.menu;
  RefreshAppConfig(app);
  ClearScreen(s);
  m.helpTexts[0] = kSelectKeyHint;
  PrintLineAt(s, 4, 1, "CATEGORY: #" + std::to_string(n));
  PrintLineAt(s, 5, 39, "What words or characters in the logged");
  PrintLineAt(s, 6, 39, "COMMAND LINE would indicate this category?");
  for (int k = 1; k <= kFormFields; ++k) {
    // A text longer than 20 characters is cut here, and Esc stores the cut text even if the field
    // was not touched.
    m.itemTexts[k] =
        FitTo(app.cfg[FieldSlot(n, k)].substr(0, kFieldWidth), kFieldWidth);
    m.kinds[k] = TextField;
    m.widths[k] = kFieldWidth;
    if (k == 1) {
      m.rows[k] = 4;
      m.columns[k] = 15;
      m.helpTexts[k] = "Type the name of this category";
    } else {
      m.rows[k] = static_cast<std::int16_t>(k + 5);
      m.columns[k] = 43;
      m.helpTexts[k] =
          "Type the characters that will be used to determine the category";
    }
  }
  m.keyHelp = "Esc              saves the category, back to the list\n"
              "Home End PgUp PgDn Ins Del  leave it unsaved";
  // Starts on the name field, not on the field where the last form was left.
  m.results[FormMenuId] = 1;
  MenuBar(s, m, FormMenuId, "CATEGORY", FormMode, kFormFields);
  if (m.results[0] != KeyEsc) return false;
  for (int k = 1; k <= kFormFields; ++k) {
    // With the field's padding gone, a short text left untouched equals its copy in cfgInFile and
    // does not count as a change.
    app.cfg[FieldSlot(n, k)] = WithoutTrailingBlanks(m.itemTexts[k]);
  }
  SaveAppConfig(app);
  return true;
}

void CategoryEditor(App& app) {
  for (;;) {
    int n = ShowCategoryList(app);
    // The test for 0 must come first, as EditCategory needs a category from 1 up.
    if (n == 0 || !EditCategory(app, n)) return;
  }
}

}  // namespace tmx
