/*
 * Exercises the 80 by 25 screen held in memory, and the key input behind it, without a real
 * terminal. ScreenWriter paints at a given row and column in its own colour and ignores the
 * cursor, while ConsolePrint writes at the cursor, keeps the colours already in the cells and
 * scrolls at the bottom. RowText and RowAttrs read the cells back for comparison. The key tests
 * attach a HeadlessBackend and push a key script before the call that reads it, because waiting
 * with no keys left throws ScriptEnded instead of blocking.
 */
#include "ui/screen.h"

#include <gtest/gtest.h>

#include "ui/headless_backend.h"
#include "support/test_support.h"
#include "ui/screen_dump.h"

namespace tmx {
namespace {

TEST(ScreenWriter, RunsOnIntoTheNextRowAndLeavesTheCursor) {
  Screen s;
  ClearScreen(s);
  MoveCursor(s, 7, 9);
  ScreenWriter(s, std::string(90, 'x'), 1, 1, ColourBright);
  EXPECT_EQ(RowText(s, 1), std::string(80, 'x'));
  EXPECT_EQ(RowText(s, 2), std::string(10, 'x') + std::string(70, ' '));
  EXPECT_EQ(RowAttrs(s, 2), std::string(10, 'B') + std::string(70, 'N'));
  EXPECT_EQ(s.cursorRow, 7);
  EXPECT_EQ(s.cursorCol, 9);
  // Nothing is written past the last cell.
  ScreenWriter(s, "abcdef", 25, 78, ColourBright);
  EXPECT_EQ(RowText(s, 25, 78, 80), "abc");
}

TEST(ConsolePrint, KeepsCellColoursAndAdvancesTheCursor) {
  Screen s;
  ClearScreen(s);
  // Highlighted blanks give ConsolePrint a colour to keep: "ab" from column 2 fills columns 2 and
  // 3 and leaves the cursor at 4.
  ScreenWriter(s, "     ", 3, 1, ColourHighlight);
  MoveCursor(s, 3, 2);
  ConsolePrint(s, "ab", false);
  EXPECT_EQ(RowText(s, 3, 1, 5), " ab  ");
  EXPECT_EQ(RowAttrs(s, 3, 1, 5), "HHHHH");
  EXPECT_EQ(s.cursorCol, 4);
  ConsolePrint(s, "c", true);
  EXPECT_EQ(s.cursorRow, 4);
  EXPECT_EQ(s.cursorCol, 1);
  ConsolePrint(s, "after clear", false);
  ClearScreen(s);
  ConsolePrint(s, "n", false);
  EXPECT_EQ(RowAttrs(s, 1, 1, 1), "N");
}

TEST(ConsolePrint, WrapsAfterColumn80AndScrollsPastRow25) {
  Screen s;
  ClearScreen(s);
  MoveCursor(s, 24, 1);
  // The 80 letters fill row 24 exactly, so "b" wraps to row 25; the line end printed below then
  // has no row left and scrolls.
  ConsolePrint(s, std::string(80, 'a') + "b", false);
  EXPECT_EQ(RowText(s, 25, 1, 1), "b");
  ScreenWriter(s, "H", 2, 1, ColourHighlight);
  ConsolePrint(s, "", true);
  ConsolePrint(s, "last", false);
  // Everything moved up one row, colours with it; the new row is blank.
  EXPECT_EQ(RowText(s, 1, 1, 1), "H");
  EXPECT_EQ(RowAttrs(s, 1, 1, 1), "H");
  EXPECT_EQ(RowText(s, 23), std::string(80, 'a'));
  EXPECT_EQ(RowText(s, 24, 1, 2), "b ");
  EXPECT_EQ(RowText(s, 25, 1, 5), "last ");
  EXPECT_EQ(s.cursorRow, 25);
}

TEST(Keys, PollNeverWaitsAndPromptTakesAnyKey) {
  Screen s;
  HeadlessBackend keys;
  s.backend = &keys;
  EXPECT_EQ(PollKey(s), 0);
  keys.Push("<up>x");
  EXPECT_EQ(PollKey(s), -72);
  ClearScreen(s);
  AnyKeyPrompt(s, 25, 1);  // ended by "x"
  EXPECT_EQ(RowText(s, 25, 1, 29), "◄ PRESS ANY KEY TO CONTINUE ►");
  EXPECT_EQ(RowAttrs(s, 25, 1, 29), std::string(29, 'B'));
  keys.Push("<pgdn>");
  EXPECT_EQ(AnyKeyPrompt(s, 4, 50), -ScanPgDn);
  EXPECT_TRUE(keys.keys.empty());
  EXPECT_THROW(WaitKey(s), ScriptEnded);
}

// F1 at the prompt shows its keys over the screen until a key, then the
// screen as it was; the prompt then waits on and returns the next key.
TEST(Keys, F1AtThePromptShowsItsKeysAndWaitsOn) {
  Screen s;
  HeadlessBackend keys;
  s.backend = &keys;
  ClearScreen(s);
  ScreenWriter(s, "UNDER THE PANEL", 12, 30, ColourNormal);
  keys.Push("<f1>");
  // The script runs out while the panel is open, so the exception leaves the panel drawn for the
  // dump.
  EXPECT_THROW(AnyKeyPrompt(s, 25, 1), ScriptEnded);  // the panel waits
  const std::string panel = test::Dump(s);
  EXPECT_NE(panel.find("KEYS"), std::string::npos) << panel;
  EXPECT_NE(panel.find("Esc"), std::string::npos) << panel;
  EXPECT_EQ(panel.find("UNDER THE PANEL"), std::string::npos) << panel;

  ClearScreen(s);
  ScreenWriter(s, "UNDER THE PANEL", 12, 30, ColourNormal);
  // Draws the prompt's own text before the snapshot, since that text remains on the screen after
  // AnyKeyPrompt returns.
  ScreenWriter(s, "\x11 PRESS ANY KEY TO CONTINUE \x10", 25, 1, ColourBright);
  const auto before = s.cells;
  keys.Push("<f1>x<esc>");
  EXPECT_EQ(AnyKeyPrompt(s, 25, 1), KeyEsc);  // "x" only closed the panel
  EXPECT_TRUE(s.cells == before) << test::Dump(s);
}

TEST(Keys, NotationNamesEveryKeyTheProgramUses) {
  // Extended keys come out negative, "<poll>" gives 0, and an unknown name such as "<nope>" stays
  // as its literal characters.
  EXPECT_EQ(ParseKeys("a<enter><esc><bs><home><up><pgup><left><right><end>"
                      "<down><pgdn><ins><del><f1><lt><poll><nope>"),
            (std::vector<int>{'a', 13,  27,  8,   -71, -72, -73, -75,
                              -77, -79, -80, -81, -82, -83, -59, '<',
                              0,   '<', 'n', 'o', 'p', 'e', '>'}));
}

TEST(ReadConsoleLine, EchoesTypingAndHonoursBackspace) {
  Screen s;
  HeadlessBackend keys;
  s.backend = &keys;
  ClearScreen(s);
  ConsolePrint(s, "> ", false);
  // Backspace removes "c" before "d" arrives, and the left arrow adds nothing, leaving "abd".
  keys.Push("abc<bs>d<left><enter>");
  EXPECT_EQ(ReadConsoleLine(s), "abd");
  EXPECT_EQ(RowText(s, 1, 1, 6), "> abd ");
  EXPECT_EQ(s.cursorRow, 2);
}

}  // namespace
}  // namespace tmx
