#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include "shell/quit_prompt.h"
#include "support/test_support.h"
#include "ui/screen_dump.h"

namespace tmx {
namespace {

using test::Dump;
using test::HeadlessApp;

// Runs the whole program on the keys; true when it ended through QUIT.
bool RunKeys(HeadlessApp& h, const char* keys) {
  return test::RunWithKeys(h, keys, RunProgram);
}

TEST(TitleScreen, ShowsTheBoxAndWaitsForAnyKey) {
  HeadlessApp h;
  EXPECT_FALSE(RunKeys(h, ""));
  const Screen& s = h.app.screen;
  EXPECT_EQ(
      RowText(s, 1, 1, 46), "╔" + std::string() + [] {
        std::string r;
        for (int i = 0; i < 43; ++i) r += "═";
        return r;
      }() + "╗ ");
  EXPECT_EQ(RowText(s, 2, 1, 45),
            "║ TMX:Report: TMXLog report program    V1.4 ║");
  for (int row = 3; row <= 6; ++row) {
    EXPECT_EQ(RowText(s, row, 1, 1), "║") << row;
    EXPECT_EQ(RowText(s, row, 45, 46), "║ ") << row;
  }
  EXPECT_EQ(RowText(s, 7, 1, 1), "╚");
  EXPECT_EQ(RowText(s, 8, 1, 12), "The 1.5K TMX");
  EXPECT_EQ(RowText(s, 9, 1, 12), "The analysis");
  EXPECT_EQ(RowAttrs(s, 2), std::string(80, 'N'));
  EXPECT_EQ(RowText(s, 25, 1, 29), "◄ PRESS ANY KEY TO CONTINUE ►");
  EXPECT_FALSE(s.cursorVisible);
}

TEST(MainMenu, OpensOnSettingsAndRemembersTheEntryChosenLast) {
  HeadlessApp h;
  // An arrow key ends the title's wait and does nothing else.
  EXPECT_FALSE(RunKeys(h, "<left>"));
  const Screen& s = h.app.screen;
  EXPECT_EQ(RowText(s, 1, 1, 36), "» Set up program & REPORT settings «");
  EXPECT_EQ(RowText(s, 1, 72, 79), "  MAIN  ");
  EXPECT_EQ(RowAttrs(s, 2, 1, 9), "HHHHHHHHB") << Dump(s, 1, 3);

  HeadlessApp again;
  EXPECT_FALSE(RunKeys(again, "xd<esc>"));
  EXPECT_EQ(again.app.menu.results[1], 3);
  EXPECT_EQ(RowAttrs(again.app.screen, 2, 19, 24), "HHHHHH");
  EXPECT_EQ(RowAttrs(again.app.screen, 2, 1, 8), "BBBBBBBB");
}

TEST(MainMenu, LeftArrowWrapsToQuitAndPReturnsToTheMenu) {
  HeadlessApp h;
  EXPECT_FALSE(RunKeys(h, "x<left>"));
  EXPECT_EQ(RowAttrs(h.app.screen, 2, 46, 49), "HHHH");
  EXPECT_EQ(RowText(h.app.screen, 1, 1, 17), "» Leave program «");

  // P opens PURGE; Esc on its date prompt brings the main menu back.
  HeadlessApp p;
  EXPECT_FALSE(RunKeys(p, "xp<esc>"));
  EXPECT_EQ(p.app.menu.results[1], 5);
  EXPECT_EQ(RowText(p.app.screen, 1, 72, 79), "  MAIN  ");
}

TEST(Quit, YesShowsTheClosingPagesAndEnds) {
  HeadlessApp h;
  EXPECT_TRUE(RunKeys(h, "xqyhello<enter>"));
  const Screen& s = h.app.screen;
  EXPECT_TRUE(s.cursorVisible);
  EXPECT_EQ(RowText(s, 1, 1, 21), "TMX:Report has ended.");
  // The cursor stands after the last character of the last line.
  EXPECT_EQ(RowText(s, s.cursorRow, 1, s.cursorCol - 1), "Goodbye.");
}

TEST(Quit, FirstPageEndsWithThePromptAndEchoesTyping) {
  HeadlessApp h;
  EXPECT_FALSE(RunKeys(h, "xqyhello"));
  const Screen& s = h.app.screen;
  EXPECT_EQ(RowText(s, s.cursorRow, 1, s.cursorCol - 1),
            "press [Enter]...hello");
}

TEST(Quit, NoAndEscReturnToTheMenuAndTheAnswerIsRemembered) {
  HeadlessApp h;
  // Esc: back to the main menu, QUIT still highlighted.
  EXPECT_FALSE(RunKeys(h, "xq<esc>"));
  EXPECT_EQ(h.app.menu.results[1], 6);
  EXPECT_EQ(RowText(h.app.screen, 1, 72, 79), "  MAIN  ");

  HeadlessApp n;
  // NO, then QUIT again opens on NO; Right goes to YES and wraps to NO.
  EXPECT_FALSE(RunKeys(n, "xqnq"));
  EXPECT_EQ(RowAttrs(n.app.screen, 2, 1, 6), "HHBBBB");
  HeadlessApp w;
  EXPECT_FALSE(RunKeys(w, "xqnq<right>"));
  EXPECT_EQ(RowAttrs(w.app.screen, 2, 1, 7), "BBBBHHH");
  HeadlessApp z;
  EXPECT_FALSE(RunKeys(z, "xqnq<right><right>"));
  EXPECT_EQ(RowAttrs(z.app.screen, 2, 1, 7), "HHBBBBB");
}

TEST(Quit, OtherExitKeysShowTheConfirmationAgain) {
  HeadlessApp h;
  EXPECT_FALSE(RunKeys(h, "xq<right><pgdn>"));
  EXPECT_EQ(RowText(h.app.screen, 1, 72, 79), "  QUIT  ");
  EXPECT_EQ(RowAttrs(h.app.screen, 2, 5, 7), "HHH");
  h.keys.Push("<enter>hi<enter>");
  EXPECT_TRUE(QuitPrompt(h.app));
}

}  // namespace
}  // namespace tmx
