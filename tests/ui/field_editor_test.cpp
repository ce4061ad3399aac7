/*
 * Checks how form fields take typing, by running MenuBar on scripted keys and comparing the stored
 * text, the beeps and the drawn cells. OneField builds a two-field form; its Type method ends the
 * script with Esc and hands back what field 1 then holds. The tables cover text, number, date and
 * file name fields first, then choice fields, whose options are read from the help line after
 * "select:".
 */
#include "ui/field_editor.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui/headless_backend.h"
#include "ui/menu_bar.h"
#include "ui/screen_dump.h"

namespace tmx {
namespace {

struct OneField {
  Screen s;
  HeadlessBackend keys;
  MenuScreen m;
  // A form of one field (item 1) at row 5, column 32, and a second text field
  // to move to, so a test can see the field after the highlight has left.
  OneField(ItemKind kind, std::string text, std::string help = "help",
           int width = 0) {
    // The screen keeps a pointer to this object's own keys, so a OneField must stay where it was
    // built.
    s.backend = &keys;
    ClearScreen(s);
    m.kinds[1] = kind;
    m.itemTexts[1] = std::move(text);
    m.helpTexts[1] = std::move(help);
    m.widths[1] = static_cast<std::int16_t>(width);
    m.rows[1] = 5;
    m.columns[1] = 32;
    m.kinds[2] = TextField;
    m.itemTexts[2] = "  ";
    m.rows[2] = 6;
    m.columns[2] = 32;
  }
  std::string Type(const std::string& k) {
    // Esc closes the form without undoing the typing, so itemTexts still holds the edited value.
    keys.Push(k + "<esc>");
    MenuBar(s, m, 4, "SETTINGS", FormMode, 2);
    return m.itemTexts[1];
  }
  std::string Shown(int width) { return RowText(s, 5, 32, 31 + width); }
};

TEST(FieldEditor, TypingIntoTextNumberAndDateFields) {
  struct Case {
    ItemKind kind;
    const char* start;
    const char* keys;
    const char* stored;
    int beeps;
  };
  // The first key typed replaces the old text: n turns "OLD" into "N", and a first backspace
  // blanks the field, while later ones take off one character. Characters a field does not accept
  // are dropped silently; a beep means the field was already full, as when the second 0 of 2200
  // meets three columns. Dates refuse impossible digits as they come, so 13 leaves just the 1 of
  // the month.
  const std::vector<Case> cases = {
      {DateField, "  -  -  ", "123191", "12-31-91", 0},
      {DateField, "  -  -  ", "7", "  -  -  ", 0},
      {DateField, "  -  -  ", "13", "1 -  -  ", 0},
      {DateField, "  -  -  ", "1232", "12-3 -  ", 0},
      {DateField, "  -  -  ", "1231", "12-31-  ", 0},
      {DateField, "  -  -  ", "12310526", "12-31-05", 0},
      {DateField, "  -  -  ", "123105261", "12-31-05", 1},
      {DateField, "01-02-03", "<bs>", "  -  -  ", 0},
      {DateField, "01-02-03", "", "01-02-03", 0},
      {NumberField, "   ", "2200", "220", 1},
      {NumberField, "   ", "65", " 65", 0},
      {NumberField, "   ", "220 ", "20 ", 0},
      {NumberField, "     ", "0.085", "0.085", 0},
      {NumberField, "   ", "6a5", " 65", 0},
      {TextField, "     ", "a\\:,\"", "A\\:,\"", 0},
      {TextField, "     ", "`{~\xE9x", "X    ", 0},
      {TextField, "OLD  ", "<bs>", "     ", 0},
      {TextField, "OLD  ", "n", "N    ", 0},
      {TextField, "OLD  ", "<bs>ab<bs>c", "AC   ", 0},
      {TextField, "     ", "abcdef", "ABCDE", 1},
      // A file name keeps its letters as typed and takes ~ as well.
      {FileNameField, "          ", "~/a_B.c+d-", "~/a_B.c+d-", 0},
      {FileNameField, "     ", "`{|}x\xE9", "x    ", 0},
      {FileNameField, "OLD  ", "<bs>/Tmp/x", "/Tmp/", 1},
  };
  for (const Case& c : cases) {
    OneField f(c.kind, c.start);
    EXPECT_EQ(f.Type(c.keys), c.stored) << c.keys;
    // Each case has its own backend, so the count starts afresh.
    EXPECT_EQ(f.keys.beeps, c.beeps) << c.keys;
  }
}

TEST(FieldEditor, TypingShowsTheMarkAndLeavingShowsTheStoredText) {
  OneField typing(NumberField, "   ");
  // No Esc here: the script must run out while the field is still being edited, because leaving it
  // would redraw the stored form.
  typing.keys.Push("65<poll>");
  EXPECT_THROW(MenuBar(typing.s, typing.m, 4, "SETTINGS", FormMode, 2),
               ScriptEnded);
  // During typing the digits stand at the left, followed by the mark; once the field is left, the
  // number is right-aligned as " 65".
  EXPECT_EQ(typing.Shown(3), "65◄");
  EXPECT_EQ(RowAttrs(typing.s, 5, 32, 34), "HHH");

  OneField left(NumberField, "   ");
  left.keys.Push("65<down><esc>");
  MenuBar(left.s, left.m, 4, "SETTINGS", FormMode, 2);
  EXPECT_EQ(left.Shown(3), " 65");
  EXPECT_EQ(RowAttrs(left.s, 5, 32, 34), "BBB");
}

TEST(FieldEditor, ChoiceKeys) {
  struct Case {
    const char* help;
    const char* start;
    const char* keys;
    const char* stored;
  };
  const char* delim = "select: Commas Tabs ";
  const char* time = "select: Seconds Minutes Hour:Minutes ";
  const char* sums = "select: Weekly Monthly Quarterly Total ";
  // Arrows stop at either end of the list: from a blank start the field takes Weekly, three Rights
  // reach Total and two more change nothing. A letter jumps to the option it begins, and one that
  // fits no option is ignored. Capital M and K act as Right and Left, since their character codes
  // 77 and 75 equal the PC scan codes of those arrows.
  const std::vector<Case> cases = {
      {delim, "Commas", "<right>", "Tabs"},
      {delim, "Commas", "<right><right>", "Tabs"},
      {delim, "Tabs", "c", "Commas"},
      {delim, "Commas", "x", "Commas"},
      {delim, "Commas", "<bs>", "Commas"},
      {delim, "", "t", "Tabs"},
      {time, "Minutes", "M", "Hour:Minutes"},
      {time, "Minutes", "K", "Seconds"},
      {time, "Seconds", "<left>", "Seconds"},
      {sums, "", "<right><right><right><right><right>", "Total"},
      {sums, "Total", "w", "Weekly"},
  };
  for (const Case& c : cases) {
    std::string start = c.start;
    // Blank padding to the field's width of 12, matched in the expected text below.
    start.resize(12, ' ');
    OneField f(ChoiceField, start, c.help, 12);
    std::string expected = c.stored;
    expected.resize(12, ' ');
    EXPECT_EQ(f.Type(c.keys), expected) << c.help << " " << c.keys;
  }
}

TEST(FieldEditor, ChoiceArrivalTakesTheFirstLetterAndMarksTheHelpLine) {
  struct Case {
    const char* help;
    const char* start;
    const char* stored;
    int markColumn;
  };
  // Arriving on a blank or unknown value stores just the first option's initial, whereas a valid
  // value such as No is kept. Help text begins in column 3 and "select: " is 8 long, so the first
  // option stands at 11; No follows "Yes " at 15.
  for (const Case& c : std::vector<Case>{
           {"select: Commas Tabs ", "", "C", 11},
           {"select: DATES/CATEGORIES CATEGORY/DATES ", "   ", "D", 11},
           {"select: Seconds Minutes Hour:Minutes ", "Fortnightly", "S", 11},
           {"select: Yes No ", "No", "No", 15},
       }) {
    OneField f(ChoiceField, c.start, c.help, 12);
    EXPECT_EQ(f.Type(""), c.stored) << c.help;
    std::string mark = c.stored;
    EXPECT_EQ(RowText(f.s, 1, c.markColumn, c.markColumn + mark.size() - 1),
              mark)
        << c.help;
    // The highlight is as wide as the stored text, a single cell for "C".
    EXPECT_EQ(RowAttrs(f.s, 1, c.markColumn, c.markColumn + mark.size() - 1),
              std::string(mark.size(), 'H'))
        << c.help;
  }
}

TEST(FieldEditor, ChoiceKeyRedrawsTheListAndHighlightsTheChoice) {
  OneField f(ChoiceField, "", "select: Commas Tabs ", 16);
  f.Type("t");
  EXPECT_EQ(RowText(f.s, 1, 3, 22), "select: Commas Tabs ");
  // Tabs fills columns 18 to 21: the 15 normal cells before it cover "select: Commas " from column
  // 3.
  EXPECT_EQ(RowAttrs(f.s, 1, 3, 22), std::string(15, 'N') + "HHHH" + "N");
  EXPECT_EQ(f.Shown(16), "Tabs            ");
}

TEST(FieldEditor, AChoiceFieldNeverVisitedStaysBlank) {
  OneField f(TextField, "     ");
  f.m.kinds[2] = ChoiceField;
  f.m.itemTexts[2] = "";
  f.m.helpTexts[2] = "select: Yes No ";
  f.keys.Push("<esc>");
  MenuBar(f.s, f.m, 4, "SETTINGS", FormMode, 2);
  // A choice gets its default on arrival, and Esc on field 1 means field 2 was never reached.
  EXPECT_EQ(f.m.itemTexts[2], "");
}

}  // namespace
}  // namespace tmx
