/*
 * Drives the search string screen with scripted keys and checks what it draws, which keys keep the
 * typed strings and what reaches the configuration file. A script that runs out while the screen
 * still waits for a key makes RunScreen return false, and the app then holds the screen as it
 * stood at that wait. The tests use this to look at the fields or at the destination menu that
 * follows.
 */
#include "detail/detail_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"
#include "ui/screen_dump.h"

namespace tmx {
namespace {

using test::Dump;
using test::HeadlessApp;

// Runs the screen on the keys; true when it returned rather than waiting for
// a key the script lacked.
bool RunScreen(HeadlessApp& h, const std::string& keys) {
  return test::RunWithKeys(h, keys, DetailReport);
}

// Tells a save only when no such file existed before the keys ran.
bool Saved(const HeadlessApp& h) {
  return std::filesystem::exists(ConfigFileName(h.app.configName));
}

TEST(DetailScreen, ShowsTheFixedTextsAndTwentyFieldsOfTwentyCharacters) {
  HeadlessApp h;
  h.app.cfg[SearchSlot(1)] = "WP";
  h.app.cfg[SearchSlot(20)] = "A STRING LONGER THAN TWENTY";
  h.app.menu.results[6] = 9;  // the highlight starts on field 1 all the same
  // With no keys the screen draws itself and stops at its first wait.
  ASSERT_FALSE(RunScreen(h, ""));
  const Screen& s = h.app.screen;
  EXPECT_EQ(RowText(s, 1, 1, 40), "» Type the command line to be detailed «")
      << Dump(s);
  EXPECT_EQ(RowText(s, 1, 72, 79), " DETAIL ");
  EXPECT_EQ(
      RowBytes(s, 2, 1, 69),
      "use \x18\x19 keys to select then press [ENTER] or PRESS [ESC] FOR MAIN MENU");
  EXPECT_EQ(RowText(s, 4, 1, 44),
            "   Print separate DETAILED REPORTS for each ");
  EXPECT_EQ(RowText(s, 5, 1, 45),
            "   command line containing these characters: ");
  EXPECT_EQ(RowText(s, 20, 38, 69), " Press [Home] to begin printing ");
  EXPECT_EQ(RowText(s, 6, 1, 25), "    WP                   ");
  EXPECT_EQ(RowAttrs(s, 6, 5, 24), std::string(20, 'H'));
  // Field n stands on row n + 5, columns 5 to 24. The N expected at columns 4 and 25 proves that
  // the field's colour ends after twenty characters.
  for (int row = 7; row <= 25; ++row) {
    EXPECT_EQ(RowAttrs(s, row, 4, 25), "N" + std::string(20, 'B') + "N") << row;
  }
  EXPECT_EQ(RowText(s, 25, 5, 24), "A STRING LONGER THAN");
}

// `stored` covers both the slots in memory and the file on disk, which must change together or not
// at all.
struct ExitCase {
  const char* keys;
  bool stored;
  bool runs;  // the destination menu comes next
};

TEST(DetailScreen, EscAndHomeStoreAndSaveOtherExitKeysDropTheChanges) {
  const ExitCase cases[] = {
      {"abc<down>X  Y  <esc>", true, false},
      {"abc<down>X  Y  <home>", true, true},
      {"abc<down>X  Y  <pgup>", false, false},
      {"abc<down>X  Y  <end>", false, false},
      {"abc<down>X  Y  <pgdn>", false, false},
      {"abc<down>X  Y  <ins>", false, false},
      {"abc<down>X  Y  <del>", false, false},
  };
  for (const ExitCase& c : cases) {
    HeadlessApp h;
    h.app.cfg[SearchSlot(3)] = "KEPT";
    bool returned = RunScreen(h, c.keys);
    // When the report is to run, the destination menu waits for a key the script lacks, so the
    // screen does not return.
    EXPECT_EQ(returned, !c.runs) << c.keys;
    EXPECT_EQ(Saved(h), c.stored) << c.keys;
    EXPECT_EQ(h.app.cfg[SearchSlot(1)], c.stored ? "ABC" : "") << c.keys;
    // "X  Y  " loses its trailing blanks but keeps the two inside, which are part of the string
    // searched for.
    EXPECT_EQ(h.app.cfg[SearchSlot(2)], c.stored ? "X  Y" : "") << c.keys;
    EXPECT_EQ(h.app.cfg[SearchSlot(3)], "KEPT") << c.keys;
    if (c.runs) {
      EXPECT_EQ(RowText(h.app.screen, 2, 1, 22), "SCREEN  1-LPT1  2-LPT2")
          << c.keys;
    }
  }
}

// Nothing typed, nothing to save: no file is made, and the report still
// asks for its destination.
TEST(DetailScreen, HomeWithEveryFieldEmptyWritesNothingAndAsksForTheDestination) {
  HeadlessApp h;
  ASSERT_FALSE(RunScreen(h, "<home>"));
  EXPECT_FALSE(Saved(h));
  EXPECT_EQ(RowText(h.app.screen, 1, 72, 79), " REPORT ");
}

TEST(DetailScreen, StoredStringsAreSavedToTheConfigurationFile) {
  HeadlessApp h;
  // Two downs reach field 3 for "net ", then up goes back to field 2 for "vi". The slots are read
  // back from the file into a fresh set, so values held only in memory would not pass.
  ASSERT_TRUE(RunScreen(h, "<down><down>net <up>vi<esc>"));
  CfgSlots loaded;
  LoadConfig(h.app.configName, loaded);
  EXPECT_EQ(loaded[SearchSlot(2)], "VI");
  EXPECT_EQ(loaded[SearchSlot(3)], "NET");
}

}  // namespace
}  // namespace tmx
