/*
 * Drives MenuBar with scripted keys in its three modes and checks the exit key, the current item
 * and the cells drawn. The Menu fixture fills in items or fields, and its Run method pushes the
 * keys, calls MenuBar and reads the outcome from the results array. Entry 0 of that array receives
 * the exit key, and the entry at the menu's id holds the current item, which a later run with the
 * same id starts from. Several tests rely on this by calling Run more than once on one Menu.
 */
#include "ui/menu_bar.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/test_support.h"
#include "ui/headless_backend.h"
#include "ui/screen_dump.h"

namespace tmx {
namespace {

// The screen points at the keys member, so a Menu must not be copied or moved once built.
struct Menu {
  Screen s;
  HeadlessBackend keys;
  MenuScreen m;
  Menu() {
    s.backend = &keys;
    ClearScreen(s);
  }
  void Items(const std::vector<std::string>& texts) {
    for (size_t i = 0; i < texts.size(); ++i) {
      // MenuScreen numbers its items from 1, hence the shift.
      m.itemTexts[i + 1] = texts[i];
      m.helpTexts[i + 1] = "help " + texts[i];
    }
  }
  void Fields(int count, ItemKind kind) {
    for (int i = 1; i <= count; ++i) {
      m.itemTexts[i] = std::string(5, ' ');
      m.helpTexts[i] = "field " + std::to_string(i);
      m.kinds[i] = kind;
      // Field i stands on row 4 + i, so field 1 is on row 5 and field 3 on row 7.
      m.rows[i] = static_cast<std::int16_t>(4 + i);
      m.columns[i] = 10;
    }
  }
  // Runs MenuBar on the keys; returns {exit key, current item}.
  std::pair<int, int> Run(const char* k, int id, MenuMode mode, int count) {
    keys.Push(k);
    MenuBar(s, m, id, "  MAIN  ", mode, count);
    // Leftover keys would mean that MenuBar returned earlier than the script intended, and would
    // also leak into the next Run.
    EXPECT_TRUE(keys.keys.empty()) << "keys left over after " << k;
    return {m.results[0], m.results[id]};
  }
};

const std::vector<std::string> kMain = {"SETTINGS",   "REPORT", "DETAIL",
                                        "CATEGORIES", "PURGE",  "QUIT"};

TEST(MenuBar, DrawsTheFrameAndLaysOutABar) {
  Menu t;
  t.Items(kMain);
  t.m.kinds[3] = TextField;  // every bar item becomes a pick item
  t.Run("<right><enter>", 1, BarMode, 6);
  // The 15 characters of the help and 56 blanks fill columns 1 to 71, which puts the
  // eight-character title at 72 to 79 and leaves column 80 blank.
  EXPECT_EQ(RowText(t.s, 1),
            "» help REPORT «" + std::string(56, ' ') + "  MAIN  " + " ");
  EXPECT_EQ(RowAttrs(t.s, 1, 1, 80),
            std::string(69, 'B') + "NN" + std::string(8, 'H') + "N");
  EXPECT_EQ(RowText(t.s, 2, 1, 53),
            "SETTINGS  REPORT  DETAIL  CATEGORIES  PURGE  QUIT    ");
  EXPECT_EQ(RowAttrs(t.s, 2, 1, 18),
            std::string(10, 'B') + std::string(6, 'H') + "BB");
  std::string rule;
  for (int i = 0; i < 80; ++i) rule += "═";
  EXPECT_EQ(RowText(t.s, 3), rule);
  EXPECT_EQ(RowAttrs(t.s, 3), std::string(80, 'N'));
  std::vector<int> cols;
  for (int i = 1; i <= 6; ++i) cols.push_back(t.m.columns[i]);
  // MenuBar computes these itself: each item starts two columns after the end of the one before,
  // so SETTINGS, 8 wide from column 1, puts REPORT at 11, and REPORT, 6 wide, puts DETAIL at 19.
  EXPECT_EQ(cols, (std::vector<int>{1, 11, 19, 27, 39, 46}));
  EXPECT_EQ(t.m.kinds[3], PickItem);
  EXPECT_EQ(t.m.helpTexts[0], "");
}

TEST(MenuBar, BarMovesWrapAroundAndIgnoreUpDown) {
  struct Case {
    const char* keys;
    int start;
    int current;
  };
  // A start of 0 is no valid item and counts as item 1, so Left from there wraps to 6.
  for (const Case& c :
       std::vector<Case>{{"<left><enter>", 0, 6},
                         {"<right><enter>", 6, 1},
                         {"<up><down><enter>", 2, 2},
                         {"<right><right><left><enter>", 1, 2}}) {
    Menu t;
    t.Items(kMain);
    t.m.results[1] = static_cast<std::int16_t>(c.start);
    // The 13 is the code of Enter.
    EXPECT_EQ(t.Run(c.keys, 1, BarMode, 6), std::make_pair(13, c.current))
        << c.keys;
  }
}

TEST(MenuBar, PickByLetterIncludingTheMinus32Rule) {
  struct Case {
    std::vector<std::string> items;
    const char* keys;
    int picked;
  };
  const std::vector<std::string> dest = {"SCREEN", "1-LPT1", "2-LPT2"};
  std::vector<std::string> list;
  for (int n = 1; n <= 20; ++n) list.push_back(std::to_string(n) + " NAME");
  // A key matches an item's first character either as it is or with 32 taken off its code. That
  // turns q into Q, but also Q (81) into the digit 1 (49), R into 2 and Y (89) into 9. A key
  // without a match, like the x before d, is skipped. In the list, 1 picks the first entry
  // although 10 to 19 begin with the same digit.
  for (const Case& c : std::vector<Case>{{kMain, "q", 6},
                                         {kMain, "Q", 6},
                                         {kMain, "xd", 3},
                                         {dest, "1", 2},
                                         {dest, "Q", 2},
                                         {dest, "R", 3},
                                         {dest, "s", 1},
                                         {list, "1", 1},
                                         {list, "Y", 9}}) {
    Menu t;
    t.Items(c.items);
    int count = static_cast<int>(c.items.size());
    // Twenty entries would not fit on one 80-column bar, so the long list runs as a form, where
    // the caller has to supply rows and columns.
    MenuMode mode = count > 6 ? FormMode : BarMode;
    if (mode == FormMode) {
      for (int i = 1; i <= count; ++i) {
        t.m.rows[i] = static_cast<std::int16_t>(i + 3);
        t.m.columns[i] = 1;
        t.m.kinds[i] = PickItem;
      }
    }
    // Picking by letter ends the menu at once and reports 13, just as Enter would.
    EXPECT_EQ(t.Run(c.keys, 5, mode, count), std::make_pair(13, c.picked))
        << c.keys;
    EXPECT_EQ(RowAttrs(t.s, t.m.rows[c.picked], t.m.columns[c.picked],
                       t.m.columns[c.picked]),
              "H");
  }
}

TEST(MenuBar, ExitKeysAreReportedAsPositiveCodes) {
  struct Case {
    const char* keys;
    int exit;
  };
  // Codes from 71 up are PC scan codes. Such keys reach the program as negative numbers, to keep
  // them apart from characters, and are reported here without the sign.
  for (const Case& c : std::vector<Case>{{"<esc>", 27},
                                         {"<enter>", 13},
                                         {"<home>", 71},
                                         {"<pgup>", 73},
                                         {"<end>", 79},
                                         {"<pgdn>", 81},
                                         {"<ins>", 82},
                                         {"<del>", 83}}) {
    Menu t;
    t.Fields(3, TextField);
    t.m.results[4] = 2;
    auto [exitKey, current] = t.Run(c.keys, 4, PromptMode, 3);
    EXPECT_EQ(exitKey, c.exit) << c.keys;
    // Leaving by an exit key does not move the current item, which was preset to 2.
    EXPECT_EQ(current, 2) << c.keys;
  }
}

TEST(MenuBar, FormMovesWithUpDownAndEnterAndWraps) {
  Menu t;
  t.Fields(3, TextField);
  // Two Downs go from field 1 to 3, Enter acts as another Down and wraps to 1, and Left and Right
  // stay within the field.
  EXPECT_EQ(t.Run("<down><down><enter><left><right><esc>", 4, FormMode, 3),
            std::make_pair(27, 1));
  // This run starts on field 1, where the last one ended, so Up wraps to 3.
  EXPECT_EQ(t.Run("<up><esc>", 4, FormMode, 3), std::make_pair(27, 3));
  // The previous field is drawn bright again, the current one highlighted.
  EXPECT_EQ(RowAttrs(t.s, 5, 10, 14), "BBBBB");
  EXPECT_EQ(RowAttrs(t.s, 7, 10, 14), "HHHHH");
  EXPECT_EQ(RowText(t.s, 1, 1, 12), "» field 3 « ");
}

TEST(MenuBar, PromptModeIgnoresArrowsAndEndsOnEnter) {
  Menu t;
  t.Fields(1, DateField);
  // With a single item, Enter has no next field to go to and ends the prompt instead.
  EXPECT_EQ(t.Run("<up><down><left><right><enter>", 7, PromptMode, 1),
            std::make_pair(13, 1));
}

TEST(MenuBar, RemembersItemsPerMenuAndResetsOutOfRange) {
  Menu t;
  t.Items(kMain);
  t.Run("d", 1, BarMode, 6);
  // Enter alone must keep the 3 that the d of the first run left for this id.
  t.Run("<enter>", 1, BarMode, 6);
  EXPECT_EQ(t.m.results[1], 3);
  // One past the last of six items, so the menu falls back to item 1; the value remembered for
  // menu 1 is not touched.
  t.m.results[2] = 7;
  EXPECT_EQ(t.Run("<enter>", 2, BarMode, 6), std::make_pair(13, 1));
  EXPECT_EQ(t.m.results[1], 3);
}

TEST(MenuBar, EscKeepsWhatWasTypedInTheFields) {
  Menu t;
  t.Fields(2, TextField);
  // Letters are stored as capitals, and both the field left by Down and the one still being edited
  // when Esc comes keep their text.
  t.Run("ab<down>c<esc>", 6, FormMode, 2);
  EXPECT_EQ(t.m.itemTexts[1], "AB   ");
  EXPECT_EQ(t.m.itemTexts[2], "C    ");
  EXPECT_EQ(RowText(t.s, 6, 10, 14), "C    ");
}

// F1 shows the keys of the mode and of the screen over the menu, and the
// key that closes the panel is no key of the menu: the run ends as it would
// without F1, on the same cells.
TEST(MenuBar, F1ShowsTheScreensKeysThenTheScreenAsItWas) {
  struct Case {
    MenuMode mode;
    ItemKind kind;
    const char* keys;
    const char* shown;  // a line of the mode's keys
  };
  const Case cases[] = {
      {BarMode, PickItem, "<right><enter>", "move along the menu"},
      {FormMode, TextField, "ab<down><esc>", "move from field to field"},
      {FormMode, PickItem, "<down><enter>", "move along the list"},
      {PromptMode, TextField, "ab<enter>", "takes the answer"},
  };
  for (const Case& c : cases) {
    auto setUp = [&c](Menu& t) {
      t.Items(kMain);
      // Fields overwrites the first three of the six items, and the runs below use a count of 3,
      // so the remaining ones play no part.
      if (c.kind != PickItem) t.Fields(3, c.kind);
      t.m.keyHelp = "Esc  saves the test form";
    };
    Menu plain;
    setUp(plain);
    // The run without F1 is the yardstick for the one with it.
    const auto ends = plain.Run(c.keys, 1, c.mode, 3);

    Menu helped;
    setUp(helped);
    // "x" and "y" only close the panel.
    const std::string keys = std::string("<f1>x<f1>y") + c.keys;
    const auto helpedEnds = helped.Run(keys.c_str(), 1, c.mode, 3);
    EXPECT_EQ(helpedEnds, ends) << c.keys;
    // Compares the whole screen, so any cell of the panel that was not restored shows up here.
    EXPECT_TRUE(helped.s.cells == plain.s.cells)
        << c.keys << test::Dump(helped.s) << test::Dump(plain.s);
    // The screen's help text is used up by the run, so a caller has to set it again before the
    // next one.
    EXPECT_TRUE(helped.m.keyHelp.empty());

    Menu open;
    setUp(open);
    // With no key to close the panel the script ends while it is open, and the exception leaves it
    // on the screen for the checks below.
    open.keys.Push("<f1>");
    EXPECT_THROW(MenuBar(open.s, open.m, 1, "  MAIN  ", c.mode, 3),
                 ScriptEnded);
    const std::string panel = test::Dump(open.s);
    EXPECT_NE(panel.find(c.shown), std::string::npos) << panel;
    EXPECT_NE(panel.find("saves the test form"), std::string::npos) << panel;
  }
}

}  // namespace
}  // namespace tmx
