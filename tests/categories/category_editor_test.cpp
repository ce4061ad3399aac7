#include "categories/category_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/main_menu.h"
#include "support/test_support.h"
#include "ui/screen_dump.h"

namespace tmx {
namespace {

using test::Dump;
using test::HeadlessApp;

// Runs the editor on the keys; true when it returned to the main menu
// (rather than still waiting for a key when the script ran out).
bool RunEditor(HeadlessApp& h, const std::string& keys) {
  return test::RunWithKeys(h, keys, CategoryEditor);
}

std::string ConfigPath(const HeadlessApp& h) {
  return ConfigFileName(h.app.configName);
}

// The saved configuration file as its lines, CR LF removed; entry 0 unused.
std::vector<std::string> SavedLines(const HeadlessApp& h) {
  std::string data = test::ReadFile(ConfigPath(h));
  std::vector<std::string> lines{""};
  size_t at = 0;
  for (size_t end; (end = data.find("\r\n", at)) != std::string::npos;
       at = end + 2) {
    lines.push_back(data.substr(at, end - at));
  }
  EXPECT_EQ(at, data.size()) << "text after the last line end";
  return lines;
}

// A configuration file written by hand with the given slots, then loaded.
void HandMadeFile(HeadlessApp& h,
                  const std::vector<std::pair<int, std::string>>& slots) {
  std::vector<std::string> lines(651);
  for (const auto& [slot, text] : slots) lines[slot] = text;
  std::string data;
  for (int k = 1; k <= 650; ++k) data += lines[k] + "\r\n";
  test::WriteFile(ConfigPath(h), data);
  LoadConfig(h.app.configName, h.app.cfg);
}

const std::string kHint =
    "use ↑↓ keys to select then press [ENTER] or PRESS [ESC] FOR MAIN MENU";

TEST(CategoryList, ShowsTwentyItemsOfThirtyCharacters) {
  HeadlessApp h;
  HandMadeFile(h, {{26, "WORD PROCESSING"},
                   {CategoryNameSlot(12), "games"},
                   {501, "A NAME OF MORE THAN TWENTY-EIGHT CHARS"}});
  EXPECT_FALSE(RunEditor(h, ""));
  const Screen& s = h.app.screen;
  EXPECT_EQ(RowText(s, 4, 1, 30), "1 WORD PROCESSING" + std::string(13, ' '))
      << Dump(s);
  EXPECT_EQ(RowText(s, 10, 1, 30), "7" + std::string(29, ' '));
  EXPECT_EQ(RowText(s, 15, 1, 30), "12 games" + std::string(22, ' '));
  EXPECT_EQ(RowText(s, 23, 1, 30), "20 A NAME OF MORE THAN TWENTY-");
  for (int row = 4; row <= 23; ++row) {
    EXPECT_EQ(RowAttrs(s, row, 1, 31),
              std::string(30, row == 4 ? 'H' : 'B') + "N")
        << row;
  }
  EXPECT_EQ(RowText(s, 24, 1, 80), std::string(80, ' '));
  EXPECT_EQ(RowText(s, 2, 1, 69), kHint);
  EXPECT_EQ(RowText(s, 1, 72, 79), "CATEGORY");
  EXPECT_EQ(RowText(s, 1, 1, 40), "» SELECT A CATEGORY THEN PRESS [ENTER] «");
}

TEST(CategoryList, DigitsAndLettersPickTheFirstCategoryBeginningWithThem) {
  struct Case {
    const char* keys;
    const char* heading;
  };
  for (const Case& c :
       std::vector<Case>{{"1", "CATEGORY: #1 "},
                         {"9", "CATEGORY: #9 "},
                         {"q", "CATEGORY: #1 "},
                         {"Y", "CATEGORY: #9 "},
                         {"<up><enter>", "CATEGORY: #20"},
                         {"<down><down><pgdn><enter>", "CATEGORY: #3 "},
                         {"<down><home><down><enter>", "CATEGORY: #3 "}}) {
    HeadlessApp h;
    EXPECT_FALSE(RunEditor(h, c.keys)) << c.keys;
    EXPECT_EQ(RowText(h.app.screen, 4, 1, 13), c.heading) << c.keys;
  }
}

TEST(CategoryList, EscLeavesAndTheListReopensOnTheLastCategory) {
  HeadlessApp h;
  // Category 3 edited and left with Esc: back in the list, on category 3.
  EXPECT_FALSE(RunEditor(h, "3<esc>"));
  EXPECT_EQ(RowAttrs(h.app.screen, 6, 1, 30), std::string(30, 'H'));
  EXPECT_EQ(RowAttrs(h.app.screen, 4, 1, 30), std::string(30, 'B'));

  // From the main menu again, after leaving the list with Esc.
  h.keys.Push("x<esc>c");
  EXPECT_THROW(RunProgram(h.app), ScriptEnded);
  EXPECT_EQ(RowText(h.app.screen, 1, 72, 79), "CATEGORY");
  EXPECT_EQ(RowAttrs(h.app.screen, 6, 1, 30), std::string(30, 'H'))
      << Dump(h.app.screen);
}

TEST(CategoryForm, ShowsTheNumberTheFixedTextsAndTwentyFields) {
  HeadlessApp h;
  HandMadeFile(h, {{CategoryNameSlot(12), "EDITORS"},
                   {MatchStringSlot(12, 1), "VI"},
                   {MatchStringSlot(12, 19), "A MATCH STRING CUT AT TWENTY"}});
  EXPECT_FALSE(RunEditor(h, "<up><up><up><up><up><up><up><up><up><enter>"));
  const Screen& s = h.app.screen;
  EXPECT_EQ(RowText(s, 4, 1, 14), "CATEGORY: #12 ") << Dump(s);
  EXPECT_EQ(RowAttrs(s, 4, 1, 14), std::string(14, 'N'));
  EXPECT_EQ(RowText(s, 4, 15, 35), "EDITORS              ");
  EXPECT_EQ(RowAttrs(s, 4, 15, 35), std::string(20, 'H') + "N");
  const std::string line5 = "What words or characters in the logged";
  const std::string line6 = "COMMAND LINE would indicate this category?";
  EXPECT_EQ(RowText(s, 5, 39, 38 + line5.size()), line5);
  EXPECT_EQ(RowAttrs(s, 5, 39, 38 + line5.size()),
            std::string(line5.size(), 'N'));
  EXPECT_EQ(RowText(s, 6, 39, 38 + line6.size()), line6);
  EXPECT_EQ(RowText(s, 7, 43, 62), "VI                  ");
  EXPECT_EQ(RowText(s, 25, 43, 63), "A MATCH STRING CUT A ");
  for (int row = 7; row <= 25; ++row) {
    EXPECT_EQ(RowAttrs(s, row, 42, 63), "N" + std::string(20, 'B') + "N")
        << row;
  }
  EXPECT_EQ(RowText(s, 2, 1, 69), kHint);
  EXPECT_EQ(RowText(s, 1, 72, 79), "CATEGORY");
  EXPECT_EQ(RowText(s, 1, 1, 34), "» Type the name of this category «");

  // The form always opens on the name, wherever it was left.
  EXPECT_FALSE(RunEditor(h, "<enter><down><down><esc><enter>"));
  EXPECT_EQ(RowAttrs(h.app.screen, 4, 15, 15), "H");
  EXPECT_EQ(RowAttrs(h.app.screen, 8, 43, 43), "B");
}

TEST(CategoryForm, EscStoresTheTwentyFieldsAndSaves) {
  struct Case {
    const char* pick;
    int n;
  };
  for (const Case& c : std::vector<Case>{{"1", 1}, {"<up><enter>", 20}}) {
    HeadlessApp h;
    std::string keys = std::string(c.pick) +
                       "games<down>doom<down>quake ii  <enter><enter>"
                       "<down><down><down><down><down><down><down><down><down>"
                       "<down><down><down><down><down><down>last one<esc>";
    EXPECT_FALSE(RunEditor(h, keys)) << c.n;
    std::vector<std::string> lines = SavedLines(h);
    ASSERT_EQ(lines.size(), 651u);
    int base = 25 * c.n;
    EXPECT_EQ(lines[base + 1], "GAMES");
    EXPECT_EQ(lines[base + 2], "DOOM");
    EXPECT_EQ(lines[base + 3], "QUAKE II");
    EXPECT_EQ(lines[base + 4], "");
    EXPECT_EQ(lines[base + 20], "LAST ONE");
    EXPECT_EQ(h.app.cfg[base + 20], "LAST ONE");
    // Back in the list, which shows the new name.
    EXPECT_EQ(
        RowText(h.app.screen, c.n + 3, 1, 30),
        std::to_string(c.n) + " GAMES" + std::string(c.n < 10 ? 23 : 22, ' '));
  }
}

TEST(CategoryForm, OtherExitKeysDropTheChangesAndGoToTheMainMenu) {
  for (const char* key :
       {"<home>", "<pgup>", "<end>", "<pgdn>", "<ins>", "<del>"}) {
    HeadlessApp h;
    HandMadeFile(h, {{51, "MAIL"}});
    std::filesystem::remove(ConfigPath(h));
    EXPECT_TRUE(RunEditor(h, std::string("2news<down>tin") + key)) << key;
    EXPECT_EQ(h.app.cfg[51], "MAIL") << key;
    EXPECT_EQ(h.app.cfg[52], "") << key;
    EXPECT_FALSE(std::filesystem::exists(ConfigPath(h))) << key;
  }
  // Through the main menu: PgDn lands there, not in the list.
  HeadlessApp h;
  h.keys.Push("xc1games<pgdn>");
  EXPECT_THROW(RunProgram(h.app), ScriptEnded);
  EXPECT_EQ(RowText(h.app.screen, 1, 72, 79), "  MAIN  ");
  EXPECT_EQ(h.app.cfg[26], "");
}

TEST(CategoryForm, KeepsWhatItDoesNotRetypeAndNeverWritesSlots21And22) {
  HeadlessApp h;
  HandMadeFile(h, {{25, "before"},
                   {26, "mail"},
                   {27, "pine"},
                   {28, "elm"},
                   {29, "a match string longer than twenty"},
                   {45, "nineteenth"},
                   {46, "twentieth"},
                   {47, "twenty-first"},
                   {48, "after"}});
  // Match string 2 retyped, match string 1 and the name passed over.
  EXPECT_FALSE(RunEditor(h, "1<down><down>mutt<esc>"));
  std::vector<std::string> lines = SavedLines(h);
  EXPECT_EQ(lines[26], "mail");
  EXPECT_EQ(lines[27], "pine");
  EXPECT_EQ(lines[28], "MUTT");
  EXPECT_EQ(lines[29], "a match string longe");
  EXPECT_EQ(lines[45], "nineteenth");
  EXPECT_EQ(lines[46], "twentieth");
  EXPECT_EQ(lines[47], "twenty-first");
  EXPECT_EQ(lines[25], "before");
  EXPECT_EQ(lines[48], "after");

  // A single blank typed over a match string removes it.
  EXPECT_FALSE(RunEditor(h, "<enter><down> <esc>"));
  EXPECT_EQ(SavedLines(h)[27], "");
  EXPECT_EQ(h.app.cfg[46], "twentieth");
}

// Window A edits category 2 while another window B changes a string of
// category 2 and one of category 3: each keeps the other's change; a visit
// that changes nothing writes nothing; where both changed one string the
// later save wins.
TEST(CategoryForm, TwoWindowsKeepEachOthersChanges) {
  HeadlessApp a;
  HandMadeFile(a, {{51, "MAIL"}, {52, "MUTT"}, {76, "GAMES"}});
  test::LoadAtStart(a);
  test::OtherWindow b(a.app.configName);
  EXPECT_TRUE(b.Set(MatchStringSlot(2, 2), "PINE").replaced.empty());
  EXPECT_TRUE(b.Set(MatchStringSlot(3, 1), "NETHACK").replaced.empty());
  // A renames category 2; its form stores all twenty fields, of which only
  // the name changed.
  EXPECT_FALSE(RunEditor(a, "2email<esc>"));
  std::vector<std::string> lines = SavedLines(a);
  EXPECT_EQ(lines[51], "EMAIL");
  EXPECT_EQ(lines[52], "MUTT");
  EXPECT_EQ(lines[53], "PINE");
  EXPECT_EQ(lines[77], "NETHACK");
  EXPECT_TRUE(a.app.replacedSlots.empty());

  // B renames category 3; A's list and form show the new name, and A
  // leaves the form unchanged: nothing is written.
  EXPECT_TRUE(b.Set(CategoryNameSlot(3), "PLAY").replaced.empty());
  const std::string bytes = test::ReadFile(ConfigPath(a));
  EXPECT_FALSE(RunEditor(a, "<down><enter>"));
  EXPECT_EQ(RowText(a.app.screen, 4, 15, 18), "PLAY") << Dump(a.app.screen);
  EXPECT_FALSE(RunEditor(a, "<enter><esc>"));  // the list reopens on 3
  EXPECT_EQ(test::ReadFile(ConfigPath(a)), bytes);

  // Both change match string 1 of category 2, B while A's form is open:
  // A, saving later, wins.
  test::KeysThen between(a.keys, ParseKeys("<down>alpine<esc>").size(), [&] {
    EXPECT_TRUE(b.Set(MatchStringSlot(2, 1), "NEOMUTT").replaced.empty());
  });
  a.app.screen.backend = &between;
  EXPECT_FALSE(RunEditor(a, "<up><enter><down>alpine<esc>"));
  a.app.screen.backend = &a.keys;
  lines = SavedLines(a);
  EXPECT_EQ(lines[52], "ALPINE");
  EXPECT_EQ(lines[53], "PINE");
  EXPECT_EQ(lines[76], "PLAY");
  EXPECT_EQ(a.app.replacedSlots, std::vector<int>{52});
}

}  // namespace
}  // namespace tmx
