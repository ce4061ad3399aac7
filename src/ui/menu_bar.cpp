#include "ui/menu_bar.h"

#include <string>

#include "ui/field_editor.h"

namespace tmx {

namespace {

struct Highlight {
  int row = 0;
  int col = 0;
  std::string text;  // the item's text when the highlight left it
  bool any = false;
};

void DrawItem(Screen& s, const MenuScreen& m, int i, std::uint8_t colour) {
  ScreenWriter(s, m.itemTexts[i], m.rows[i], m.columns[i], colour);
}

void ShowHelpLine(Screen& s, const MenuScreen& m, int i) {
  ScreenWriter(s, std::string(69, ' '), 1, 1, ColourBright);
  ScreenWriter(s, "\xAF " + m.helpTexts[i] + " \xAE", 1, 1, ColourBright);
}

void ShowCurrent(Screen& s, MenuScreen& m, int cur, Highlight& prev,
                 FieldEditor& ed) {
  if (prev.any && (prev.row != m.rows[cur] || prev.col != m.columns[cur])) {
    ScreenWriter(s, prev.text, prev.row, prev.col, ColourBright);
  }
  DrawItem(s, m, cur, ColourHighlight);
  ShowHelpLine(s, m, cur);
  FieldArrival(s, m, cur, ed);
}

void MoveTo(Screen& s, MenuScreen& m, int& cur, int target, int count,
            Highlight& prev, FieldEditor& ed) {
  if (target < 1) target = count;
  if (target > count) target = 1;
  prev = Highlight{m.rows[cur], m.columns[cur], m.itemTexts[cur], true};
  cur = target;
  ShowCurrent(s, m, cur, prev, ed);
}

bool IsField(std::int16_t kind) {
  return kind == TextField || kind == NumberField || kind == DateField ||
         kind == FileNameField || kind == ChoiceField;
}

bool IsExitScan(int scan) {
  return scan == ScanHome || scan == ScanPgUp || scan == ScanEnd ||
         scan == ScanPgDn || scan == ScanIns || scan == ScanDel;
}

// The first item whose first character is the key, or the key minus 32.
int PickByLetter(const MenuScreen& m, int count, int code) {
  for (int j = 1; j <= count; ++j) {
    if (m.itemTexts[j].empty()) continue;
    int first = static_cast<unsigned char>(m.itemTexts[j][0]);
    if (first == code || first == code - 32) return j;
  }
  return 0;
}

}  // namespace

void MenuBar(Screen& s, MenuScreen& m, int menuId, std::string_view title,
             MenuMode mode, int count) {
  int cur = m.results[menuId];
  if (cur < 1 || cur > count) cur = 1;

  HideCursor(s);
  ScreenWriter(s, std::string(69, ' '), 1, 1, ColourBright);
  ScreenWriter(s, std::string(69, ' '), 2, 1, ColourBright);
  ScreenWriter(s, m.helpTexts[0], 2, 1, ColourBright);
  ScreenWriter(s, std::string(80, '\xCD'), 3, 1, ColourNormal);
  ScreenWriter(s, title, 1, 72, ColourHighlight);

  if (mode == BarMode) {
    int col = 1;
    for (int i = 1; i <= count; ++i) {
      m.rows[i] = 2;
      m.columns[i] = static_cast<std::int16_t>(col);
      m.kinds[i] = PickItem;
      col += static_cast<int>(m.itemTexts[i].size()) + 2;
    }
  }
  for (int i = 1; i <= count; ++i) DrawItem(s, m, i, ColourBright);

  FieldEditor ed;
  Highlight prev;
  ShowCurrent(s, m, cur, prev, ed);

  int exitKey = 0;
  while (exitKey == 0) {
    int key = WaitKey(s);
    bool extended = key < 0;
    int code = extended ? -key : key;
    const int typed = code;  // a file name keeps the case it was typed in
    if (!extended && code >= 'a' && code <= 'z') code -= 32;
    if (mode == FormMode && !extended && code == KeyEnter &&
        m.kinds[cur] != PickItem) {
      extended = true;
      code = ScanDown;
    }
    if (!extended) {
      if (code == KeyEnter || code == KeyEsc) {
        exitKey = code;
      } else if (IsField(m.kinds[cur])) {
        FieldKey(s, m, cur, m.kinds[cur] == FileNameField ? typed : code, false, ed);
      } else if (int j = PickByLetter(m, count, code); j != 0) {
        MoveTo(s, m, cur, j, count, prev, ed);
        exitKey = KeyEnter;
      }
      continue;
    }
    bool next = (mode == FormMode && code == ScanDown) ||
                (mode == BarMode && code == ScanRight);
    bool back = (mode == FormMode && code == ScanUp) ||
                (mode == BarMode && code == ScanLeft);
    if (next || back) {
      MoveTo(s, m, cur, cur + (next ? 1 : -1), count, prev, ed);
    } else if (IsExitScan(code)) {
      exitKey = code;
    } else if (m.kinds[cur] == ChoiceField) {
      FieldKey(s, m, cur, code, true, ed);
    }
  }

  DrawItem(s, m, cur, ColourHighlight);
  m.results[menuId] = static_cast<std::int16_t>(cur);
  m.results[0] = static_cast<std::int16_t>(exitKey);
  m.helpTexts[0] = "";
}

}  // namespace tmx
