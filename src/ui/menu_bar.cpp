#include "ui/menu_bar.h"

#include <string>

#include "ui/field_editor.h"
#include "ui/key_help.h"

namespace tmx {

namespace {

struct Highlight {
  int row = 0;
  int col = 0;
  std::string text;  // the item's text when the highlight left it
  bool any = false;
};

// What one call of MenuBar keeps while it reads keys.
struct MenuState {
  int count = 0;
  int cur = 1;  // the current item
  Highlight prev;
  FieldEditor ed;
};

// A key as MenuBar acts on it: an ordinary key's upper-cased character code,
// or an extended key's scan code.
struct MenuKey {
  int code = 0;
  bool extended = false;
  int typed = 0;  // the character before upper-casing: a file name keeps it
};

void DrawItem(Screen& s, const MenuScreen& m, int i, std::uint8_t colour) {
  ScreenWriter(s, DrawnText(m, i), m.rows[i], m.columns[i], colour);
}

void ShowHelpLine(Screen& s, const MenuScreen& m, int i) {
  ScreenWriter(s, std::string(69, ' '), 1, 1, ColourBright);
  ScreenWriter(s, "\xAF " + m.helpTexts[i] + " \xAE", 1, 1, ColourBright);
}

void ShowCurrent(Screen& s, MenuScreen& m, MenuState& st) {
  const Highlight& prev = st.prev;
  const int cur = st.cur;
  if (prev.any && (prev.row != m.rows[cur] || prev.col != m.columns[cur])) {
    ScreenWriter(s, prev.text, prev.row, prev.col, ColourBright);
  }
  DrawItem(s, m, cur, ColourHighlight);
  ShowHelpLine(s, m, cur);
  FieldArrival(s, m, cur, st.ed);
}

// The highlight wraps at both ends.
void MoveTo(Screen& s, MenuScreen& m, MenuState& st, int target) {
  if (target < 1) target = st.count;
  if (target > st.count) target = 1;
  const int cur = st.cur;
  st.prev = Highlight{m.rows[cur], m.columns[cur], DrawnText(m, cur), true};
  st.cur = target;
  ShowCurrent(s, m, st);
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

// The blank help and hint rows, the hint, the double rule and the title.
void DrawFrame(Screen& s, const MenuScreen& m, std::string_view title) {
  HideCursor(s);
  ScreenWriter(s, std::string(69, ' '), 1, 1, ColourBright);
  ScreenWriter(s, std::string(69, ' '), 2, 1, ColourBright);
  ScreenWriter(s, m.helpTexts[0], 2, 1, ColourBright);
  ScreenWriter(s, std::string(80, '\xCD'), 3, 1, ColourNormal);
  ScreenWriter(s, title, 1, 72, ColourHighlight);
}

// A bar's items side by side on row 2, two columns apart, all pick items;
// the other modes keep the caller's places. Then every item is drawn.
void LayOut(Screen& s, MenuScreen& m, MenuMode mode, int count) {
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
}

// F1 shows the keys of the screen and is no key of its own.
MenuKey ReadMenuKey(Screen& s, const MenuScreen& m, MenuMode mode, int count) {
  int key = WaitKey(s);
  while (key == -ScanF1) {
    ShowKeyHelp(s, MenuKeyHelp(m, mode, count));
    key = WaitKey(s);
  }
  MenuKey k{key < 0 ? -key : key, key < 0, key};
  if (!k.extended && k.code >= 'a' && k.code <= 'z') k.code -= 32;
  return k;
}

// The key handlers return the exit key, or 0 to read the next key.

// An ordinary key in every mode: Enter and Esc end, a key on a field goes to
// the field editor, and on a pick item its letter picks an item.
int OrdinaryKey(Screen& s, MenuScreen& m, MenuState& st, MenuKey key) {
  const int code = key.code;
  if (code == KeyEnter || code == KeyEsc) return code;
  if (IsField(m.kinds[st.cur])) {
    FieldKey(s, m, st.cur, m.kinds[st.cur] == FileNameField ? key.typed : code,
             false, st.ed);
  } else if (int j = PickByLetter(m, st.count, code); j != 0) {
    MoveTo(s, m, st, j);
    return KeyEnter;
  }
  return 0;
}

// An extended key that does not move the highlight: Home, PgUp, End, PgDn,
// Ins and Del end; a choice field takes the others.
int OtherExtendedKey(Screen& s, MenuScreen& m, MenuState& st, int code) {
  if (IsExitScan(code)) return code;
  if (m.kinds[st.cur] == ChoiceField) FieldKey(s, m, st.cur, code, true, st.ed);
  return 0;
}

int BarKey(Screen& s, MenuScreen& m, MenuState& st, MenuKey key) {
  if (!key.extended) return OrdinaryKey(s, m, st, key);
  if (key.code == ScanRight || key.code == ScanLeft) {
    MoveTo(s, m, st, st.cur + (key.code == ScanRight ? 1 : -1));
    return 0;
  }
  return OtherExtendedKey(s, m, st, key.code);
}

int FormKey(Screen& s, MenuScreen& m, MenuState& st, MenuKey key) {
  // Enter on a field moves on, as Down does.
  if (!key.extended && key.code == KeyEnter && m.kinds[st.cur] != PickItem) {
    key = MenuKey{ScanDown, true};
  }
  if (!key.extended) return OrdinaryKey(s, m, st, key);
  if (key.code == ScanDown || key.code == ScanUp) {
    MoveTo(s, m, st, st.cur + (key.code == ScanDown ? 1 : -1));
    return 0;
  }
  return OtherExtendedKey(s, m, st, key.code);
}

// No movement keys.
int PromptKey(Screen& s, MenuScreen& m, MenuState& st, MenuKey key) {
  if (!key.extended) return OrdinaryKey(s, m, st, key);
  return OtherExtendedKey(s, m, st, key.code);
}

int HandleKey(Screen& s, MenuScreen& m, MenuState& st, MenuMode mode,
              MenuKey key) {
  switch (mode) {
    case BarMode: return BarKey(s, m, st, key);
    case FormMode: return FormKey(s, m, st, key);
    default: return PromptKey(s, m, st, key);
  }
}

}  // namespace

void MenuBar(Screen& s, MenuScreen& m, int menuId, std::string_view title,
             MenuMode mode, int count) {
  MenuState st;
  st.count = count;
  st.cur = m.results[menuId];
  if (st.cur < 1 || st.cur > count) st.cur = 1;

  DrawFrame(s, m, title);
  LayOut(s, m, mode, count);
  ShowCurrent(s, m, st);

  int exitKey = 0;
  while (exitKey == 0) exitKey = HandleKey(s, m, st, mode, ReadMenuKey(s, m, mode, count));

  DrawItem(s, m, st.cur, ColourHighlight);
  m.results[menuId] = static_cast<std::int16_t>(st.cur);
  m.results[0] = static_cast<std::int16_t>(exitKey);
  m.helpTexts[0] = "";
  m.keyHelp.clear();
}

}  // namespace tmx
