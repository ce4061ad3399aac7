/*
 * Edits the fields of a MenuScreen in place, one key at a time. FieldArrival must run when the
 * highlight reaches an item, since it empties the typing buffer; FieldKey then sends each key
 * either to the typing path, which rebuilds the item text from that buffer, or to the choice path,
 * which picks a word from the item's help text. Both paths write the result to itemTexts and the
 * screen at once, so there is no separate commit step.
 */
#include "ui/field_editor.h"

#include <string_view>
#include <vector>

#include "logdata/date_time.h"
#include "ui/text.h"

namespace tmx {

namespace {

constexpr char kTypingMark = '\x11';

bool Accepts(std::int16_t kind, int code) {
  if (kind == TextField) return code >= 32 && code <= 95;
  if (kind == FileNameField) {
    return (code >= 32 && code <= 95) || (code >= 'a' && code <= 'z') ||
           code == '~';
  }
  return code == ' ' || code == '.' || (code >= '0' && code <= '9');
}

int DigitValue(int c) { return c >= '0' && c <= '9' ? c - '0' : 0; }

// Digit-by-digit plausibility of a typed MMDDYY date. Any year can be typed.
bool DateAllows(const std::string& buffer, int code) {
  // The 1-based place the new digit would take. With "1" typed, a 3 comes at place 2 after a 1 and
  // is refused, as there is no month 13; after "0" the same 3 passes.
  size_t pos = buffer.size() + 1;
  int d = DigitValue(code);
  int p = buffer.empty()
              ? 0
              : DigitValue(static_cast<unsigned char>(buffer.back()));
  if (pos == 1 && d > 1) return false;
  if (pos == 2 && p == 1 && d > 2) return false;
  if (pos == 3 && d > 3) return false;
  if (pos == 4 && p == 3 && d > 1) return false;
  return true;
}

void Refresh(Screen& s, MenuScreen& m, int item, const FieldEditor& ed) {
  std::int16_t kind = m.kinds[item];
  // The field's width is the length of its present text, so the text stored below must keep that
  // length for the next key.
  size_t width = m.itemTexts[item].size();
  std::string text;
  std::string shown;
  if (kind == DateField) {
    text = InsertDateDashes(ed.buffer);
    shown = FitTo(text, width);
  } else {
    if (kind == NumberField) {
      // A number is stored right-aligned but shown left-aligned with the mark while it is typed:
      // in a field 5 wide, "42" is stored as three blanks and 42. Once the buffer fills the width,
      // its last characters are used.
      text = ed.buffer.size() >= width
                 ? ed.buffer.substr(ed.buffer.size() - width)
                 : std::string(width - ed.buffer.size(), ' ') + ed.buffer;
    } else {
      text = ed.buffer;
    }
    shown = FitTo(ed.buffer + kTypingMark, width);
  }
  m.itemTexts[item] = FitTo(text, width);
  ScreenWriter(s, shown, m.rows[item], m.columns[item], ColourHighlight);
}

void TypeKey(Screen& s, MenuScreen& m, int item, int code, FieldEditor& ed) {
  std::int16_t kind = m.kinds[item];
  if (code == KeyBackspace) {
    // The buffer starts empty on arrival, so the first character typed replaces the old value
    // instead of extending it. A field that gets no key keeps its text.
    if (!ed.buffer.empty()) ed.buffer.pop_back();
  } else if (code != ' ') {
    if (!Accepts(kind, code)) return;
    if (ed.buffer.size() >= m.itemTexts[item].size()) {
      Beep(s);
      return;
    }
    if (kind == DateField && !DateAllows(ed.buffer, code)) return;
    ed.buffer.push_back(static_cast<char>(code));
  } else {
    ed.buffer.push_back(' ');
  }
  Refresh(s, m, item, ed);
}

// The words after the first ':' of a choice list.
std::vector<std::string> Choices(std::string_view help) {
  std::vector<std::string> out;
  size_t colon = help.find(':');
  if (colon == std::string_view::npos) return out;
  size_t i = colon + 1;
  while (i < help.size()) {
    if (help[i] == ' ') {
      ++i;
      continue;
    }
    // Blanks were skipped above, so each word has at least one character; ChooseKey relies on this
    // when it reads choices[j][0].
    size_t end = help.find(' ', i);
    if (end == std::string_view::npos) end = help.size();
    out.emplace_back(help.substr(i, end - i));
    i = end;
  }
  return out;
}

// 1-based place of `text` after the first ':' of the help text, 0 if none.
size_t PlaceInHelp(std::string_view help, std::string_view text) {
  size_t colon = help.find(':');
  if (text.empty() || colon == std::string_view::npos) return 0;
  size_t pos = help.find(text, colon + 1);
  return pos == std::string_view::npos ? 0 : pos + 1;
}

void ChooseKey(Screen& s, MenuScreen& m, int item, int code) {
  if (code == KeyBackspace) return;
  const std::string& help = m.helpTexts[item];
  std::vector<std::string> choices = Choices(help);
  if (choices.empty()) return;
  std::string current = WithoutTrailingBlanks(m.itemTexts[item]);
  size_t cur = 0;
  for (size_t i = 0; i < choices.size(); ++i) {
    // Compares only as many characters as the item holds, because FieldArrival may have left a
    // single letter: "N" finds "NAME". A blank item matches the first choice.
    if (choices[i].substr(0, current.size()) == current) {
      cur = i;
      break;
    }
  }
  if (code == ScanLeft) {
    if (cur > 0) --cur;
  } else if (code == ScanRight) {
    if (cur + 1 < choices.size()) ++cur;
  } else {
    char c = static_cast<char>(code >= 'a' && code <= 'z' ? code - 32 : code);
    // Starts after the current choice and wraps, so repeating a letter steps through the choices
    // that share it. With DAY DATE NAME, D goes from DAY to DATE, and the next D goes back to DAY.
    for (size_t step = 1; step < choices.size(); ++step) {
      size_t j = (cur + step) % choices.size();
      if (choices[j][0] == c) {
        cur = j;
        break;
      }
    }
  }
  const std::string& chosen = choices[cur];
  // Uses widths rather than the length of the present text, which may be down to one letter after
  // a reset on arrival.
  m.itemTexts[item] = FitTo(chosen, static_cast<size_t>(m.widths[item]));
  // The help text begins in column 3, after the marker and blank MenuBar puts before it. Redrawing
  // it whole removes the highlight from the former choice.
  ScreenWriter(s, help, 1, 3, ColourNormal);
  ScreenWriter(s, chosen, 1, static_cast<int>(help.find(chosen)) + 3,
               ColourHighlight);
  ScreenWriter(s, m.itemTexts[item], m.rows[item], m.columns[item],
               ColourHighlight);
}

}  // namespace

std::string DrawnText(const MenuScreen& m, int item) {
  const std::string& text = m.itemTexts[item];
  const size_t width =
      m.widths[item] > 0 ? static_cast<size_t>(m.widths[item]) : 0;
  if (m.kinds[item] != ChoiceField || text.size() >= width) return text;
  return FitTo(text, width);
}

void FieldArrival(Screen& s, MenuScreen& m, int item, FieldEditor& ed) {
  ed.buffer.clear();
  if (m.kinds[item] != ChoiceField) return;
  const std::string& help = m.helpTexts[item];
  size_t place = PlaceInHelp(help, WithoutTrailingBlanks(m.itemTexts[item]));
  if (place == 0) {
    size_t colon = help.find(':');
    // The first choice is expected after one blank: in "Sort: NAME DATE" the colon is at index 4,
    // so the N at index 6 becomes the item. Its place is 7, and adding 2 gives column 9.
    if (colon == std::string::npos || colon + 2 >= help.size()) return;
    m.itemTexts[item] = std::string(1, help[colon + 2]);
    ScreenWriter(s, DrawnText(m, item), m.rows[item], m.columns[item],
                 ColourHighlight);
    place = colon + 3;
  }
  ScreenWriter(s, WithoutTrailingBlanks(m.itemTexts[item]), 1,
               static_cast<int>(place) + 2, ColourHighlight);
}

void FieldKey(Screen& s, MenuScreen& m, int item, int code, bool extended,
              FieldEditor& ed) {
  if (m.kinds[item] == ChoiceField) {
    ChooseKey(s, m, item, code);
  } else if (!extended) {
    TypeKey(s, m, item, code, ed);
  }
}

}  // namespace tmx
