// The editing half of MenuBar: text, number, date and choice fields edited in
// place, the item text kept up to date after every key.
#pragma once

#include <string>

#include "ui/menu_screen.h"
#include "ui/screen.h"

namespace tmx {

// What is typed since the highlight arrived on the field; lives for one
// MenuBar call.
struct FieldEditor {
  std::string buffer;
};

// The text an item is drawn with: its item text, but a choice field's padded
// with blanks to the field's width, so that a shorter value (the single
// letter of a reset on arrival) leaves no cells of a longer one behind.
std::string DrawnText(const MenuScreen& menu, int item);

// The highlight has just reached `item` and it has been drawn.
void FieldArrival(Screen& s, MenuScreen& menu, int item, FieldEditor& ed);
// A key on a field: an ordinary key (code = its upper-cased character) or, on
// a choice field, an extended key MenuBar does not act on (code = scan code).
void FieldKey(Screen& s, MenuScreen& menu, int item, int code, bool extended,
              FieldEditor& ed);

}  // namespace tmx
