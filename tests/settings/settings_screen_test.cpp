#include "settings/settings_screen.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/main_menu.h"
#include "shell/quit_prompt.h"
#include "support/test_support.h"
#include "ui/screen_dump.h"

namespace tmx {
namespace {

using test::Dump;
using test::HeadlessApp;

// Runs the form on the keys; true when it was left (rather than still
// waiting for a key when the script ran out).
bool RunForm(HeadlessApp& h, const std::string& keys) {
  return test::RunWithKeys(h, keys, SettingsScreen);
}

// The saved configuration file as its lines, CR LF removed; entry 0 unused.
std::vector<std::string> SavedLines(const HeadlessApp& h) {
  std::string data = test::ReadFile(ConfigFileName(h.app.configName));
  std::vector<std::string> lines{""};
  size_t at = 0;
  for (size_t end; (end = data.find("\r\n", at)) != std::string::npos;
       at = end + 2) {
    lines.push_back(data.substr(at, end - at));
  }
  EXPECT_EQ(at, data.size()) << "text after the last line end";
  return lines;
}

std::string Downs(int n) {
  std::string keys;
  for (int i = 0; i < n; ++i) keys += "<down>";
  return keys;
}

void HandMadeFile(HeadlessApp& h, const std::vector<std::string>& lines) {
  std::string data;
  for (const std::string& line : lines) data += line + "\r\n";
  test::WriteFile(ConfigFileName(h.app.configName), data);
  LoadConfig(h.app.configName, h.app.cfg);
}

struct Label {
  int row;
  std::string text;
  int width;
};

const std::vector<Label> kLabels = {
    {5, "LOG FILE: ", 40},
    {6, "STARTING DATE: ", 8},
    {7, "ENDING DATE: ", 8},
    {9, "PC POWER SUPPLY WATTS: ", 3},
    {10, "EST. MONITOR WATTAGE: ", 3},
    {11, "COST PER KILOWATT HOUR: ", 5},
    {17, "IMPORT/EXPORT FILE NAME: ", 20},
    {18, "FIELD DELIMITERS: ", 16},
    {19, "ROWS/COLUMNS CONTAIN: ", 21},
    {21, "TIME FORMAT: ", 12},
    {22, "SUMMARIES:  ", 12},
    {24, "MAKE USAGE REPORT?:  ", 12},
};

// A visit that changes nothing writes nothing: no file where there was
// none, and a hand-made file keeps its bytes and is not replaced.
TEST(SettingsScreen, EscAtOnceWritesNothing) {
  HeadlessApp none;
  ASSERT_TRUE(RunForm(none, "<esc>"));
  EXPECT_FALSE(std::filesystem::exists(ConfigFileName(none.app.configName)));

  HeadlessApp h;
  const std::string file = ConfigFileName(h.app.configName);
  const std::string hand = "my.log\n01-01-26\n12-31-26\n 65\n";
  test::WriteFile(file, hand);
  LoadConfig(h.app.configName, h.app.cfg);
  h.app.cfgInFile = h.app.cfg;
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  ASSERT_TRUE(RunForm(h, "<esc>"));
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
  EXPECT_EQ(test::ReadFile(file), hand);
  // A change is saved: the whole file, 650 lines.
  ASSERT_TRUE(RunForm(h, "<down><down><down>150<esc>"));
  std::vector<std::string> lines = SavedLines(h);
  ASSERT_EQ(lines.size(), 651u);
  EXPECT_EQ(lines[1], "my.log");
  EXPECT_EQ(lines[4], "150");
}

TEST(SettingsScreen, LabelsEndInColumn31AndFieldsStartInColumn32) {
  HeadlessApp h;
  EXPECT_FALSE(RunForm(h, ""));
  const Screen& s = h.app.screen;
  for (const Label& l : kLabels) {
    int len = static_cast<int>(l.text.size());
    EXPECT_EQ(RowText(s, l.row, 32 - len, 31), l.text) << Dump(s);
    EXPECT_EQ(RowAttrs(s, l.row, 32 - len, 31), std::string(len, 'N'))
        << l.text;
    EXPECT_EQ(RowText(s, l.row, 1, 31 - len), std::string(31 - len, ' '));
    // The first field is current; the others are drawn bright and blank.
    char colour = l.row == 5 ? 'H' : 'B';
    EXPECT_EQ(RowAttrs(s, l.row, 32, 31 + l.width),
              std::string(l.width, colour))
        << l.text;
    EXPECT_EQ(RowAttrs(s, l.row, 32 + l.width, 32 + l.width), "N") << l.text;
  }
  const std::string first =
      "The variables below are used to create a delimited data file which";
  const std::string second =
      "may be viewed directly or imported into any spreadsheet or database.";
  EXPECT_EQ(RowText(s, 14, 10, 9 + first.size()), first);
  EXPECT_EQ(RowAttrs(s, 14, 10, 9 + first.size()),
            std::string(first.size(), 'B'));
  EXPECT_EQ(RowText(s, 15, 10, 9 + second.size()), second);
  EXPECT_EQ(RowAttrs(s, 15, 10, 9 + second.size()),
            std::string(second.size(), 'B'));
  EXPECT_EQ(RowText(s, 2, 1, 62),
            "Press the arrow keys to move the cursor. Press [ESC] when done");
  EXPECT_EQ(RowText(s, 1, 72, 79), "SETTINGS");
  EXPECT_EQ(RowText(s, 1, 1, 52),
            "» What is the name of the Log file to be analyzed? «");
}

struct Typed {
  const char* what;
  std::string keys;
  int slot;
  std::string stored;
};

TEST(SettingsScreen, WhatIsTypedOrChosenIsStoredAndSaved) {
  const std::vector<Typed> cases = {
      {"log file as typed", "~/tmx/Log_2.dat+<esc>", 1, "~/tmx/Log_2.dat+"},
      {"export file as typed", Downs(6) + "~/out/Week-1.csv<esc>", 7,
       "~/out/Week-1.csv"},
      {"export file keeps only what a text field takes",
       Downs(6) + "a{b}c<esc>", 7, "abc"},
      {"ending date", Downs(2) + "123191<esc>", 3, "12-31-91"},
      {"date with its year missing", Downs(1) + "0704<esc>", 2, "07-04-"},
      {"PC wattage right-aligned", Downs(3) + "65<esc>", 4, " 65"},
      {"price with its point", Downs(5) + ".0825<esc>", 6, ".0825"},
      {"delimiters chosen by letter", Downs(7) + "T<esc>", 8, "Tabs"},
      {"delimiters only visited", Downs(7) + "<esc>", 8, "C"},
      {"summaries stop at Total",
       Downs(10) + "<right><right><right><right><esc>", 11, "Total"},
      {"time format by Right arrow", Downs(9) + "<right><right><esc>", 10,
       "Hour:Minutes"},
  };
  for (const Typed& c : cases) {
    HeadlessApp h;
    ASSERT_TRUE(RunForm(h, c.keys)) << c.what;
    EXPECT_EQ(h.app.cfg[c.slot], c.stored) << c.what;
    std::vector<std::string> lines = SavedLines(h);
    ASSERT_EQ(lines.size(), 651u) << c.what;
    EXPECT_EQ(lines[c.slot], c.stored) << c.what;
  }
}

TEST(SettingsScreen, EveryExitKeyStoresAndSaves) {
  for (const char* key :
       {"<esc>", "<home>", "<pgup>", "<end>", "<pgdn>", "<ins>", "<del>"}) {
    HeadlessApp h;
    ASSERT_TRUE(RunForm(h, std::string("x") + key)) << key;
    EXPECT_EQ(SavedLines(h)[1], "x") << key;
  }
}

TEST(SettingsScreen, EnterMovesDownAndWrapsFromTheLastFieldToLogFile) {
  struct Case {
    int enters;
    int row;
    const char* help;
  };
  for (const Case& c : std::vector<Case>{
           {1, 6, "» Begin with what date? «"},
           {11, 24, "» select: Yes No  «"},
           {12, 5, "» What is the name of the Log file to be analyzed? «"}}) {
    HeadlessApp h;
    std::string keys;
    for (int i = 0; i < c.enters; ++i) keys += "<enter>";
    EXPECT_FALSE(RunForm(h, keys));
    const Screen& s = h.app.screen;
    EXPECT_EQ(RowAttrs(s, c.row, 32, 32), "H") << c.enters << Dump(s);
    // "»" and "«" are two bytes of UTF-8 each but one column.
    EXPECT_EQ(RowText(s, 1, 1, std::string(c.help).size() - 2), c.help);
    for (const Label& l : kLabels) {
      if (l.row != c.row) {
        EXPECT_EQ(RowAttrs(s, l.row, 32, 32), "B") << l.text;
      }
    }
  }
  // Passing the choice fields leaves the first letter of each list in them.
  HeadlessApp h;
  std::string twelve;
  for (int i = 0; i < 12; ++i) twelve += "<enter>";
  ASSERT_TRUE(RunForm(h, twelve + "<esc>"));
  std::vector<std::string> lines = SavedLines(h);
  EXPECT_EQ((std::vector<std::string>(lines.begin() + 8, lines.begin() + 13)),
            (std::vector<std::string>{"C", "D", "S", "W", "Y"}));
}

TEST(SettingsScreen, SlotValuesShowAtTheLeftCutToTheFieldWidth) {
  HeadlessApp h;
  HandMadeFile(
      h, {"c:\\logs\\activity-log-of-the-office-pc.dat.old", "01-01-90",
          "12-31-90", "220", "65", ".0825", "out.txt", "Tabs", "CATEGORY/DATES",
          "Minutes", "Quarterly", "No", "slot 13"});
  EXPECT_FALSE(RunForm(h, ""));
  const Screen& s = h.app.screen;
  EXPECT_EQ(RowText(s, 5, 32, 72),
            "c:\\logs\\activity-log-of-the-office-pc.da ");
  EXPECT_EQ(RowText(s, 9, 32, 35), "220 ");
  EXPECT_EQ(RowText(s, 10, 32, 35), "65  ");
  EXPECT_EQ(RowText(s, 18, 32, 48), "Tabs             ");
  EXPECT_EQ(RowText(s, 19, 32, 53), "CATEGORY/DATES        ");

  // Left at once, and again after a walk over every field: the long name is
  // kept whole, and the slots the form does not own are kept.
  ASSERT_TRUE(RunForm(h, "<esc>"));
  ASSERT_TRUE(RunForm(h, Downs(12) + "<up><esc>"));
  std::vector<std::string> lines = SavedLines(h);
  EXPECT_EQ(lines[1], "c:\\logs\\activity-log-of-the-office-pc.dat.old");
  EXPECT_EQ(lines[5], "65");
  EXPECT_EQ(lines[8], "Tabs");
  EXPECT_EQ(lines[12], "No");
  EXPECT_EQ(lines[13], "slot 13");

  // Retyped, the name is what was typed; the value of a field passed over
  // stays.
  ASSERT_TRUE(
      RunForm(h, "a.log<down><down><down><down><down><down><down><esc>"));
  EXPECT_EQ(h.app.cfg[1], "a.log");
  EXPECT_EQ(h.app.cfg[8], "Tabs");
}

// An empty LOG FILE reads tmxlog's log; the form says which file that is,
// and says nothing of it once a name is set.
TEST(SettingsScreen, AnEmptyLogFileNamesTmxlogsLog) {
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", "/tmp/data-of-a-test", 1);
  HeadlessApp empty;
  EXPECT_FALSE(RunForm(empty, ""));
  const std::string intro = "An empty LOG FILE means the log tmxlog keeps:";
  const std::string path = "/tmp/data-of-a-test/tmxlog/ACTIVITY.LOG";
  EXPECT_EQ(RowText(empty.app.screen, 12, 10, 9 + intro.size()), intro)
      << Dump(empty.app.screen);
  EXPECT_EQ(RowText(empty.app.screen, 13, 10, 10 + path.size()), path + " ");
  EXPECT_EQ(RowAttrs(empty.app.screen, 13, 10, 9 + path.size()),
            std::string(path.size(), 'B'));

  HeadlessApp named;
  HandMadeFile(named, {"my.log"});
  EXPECT_FALSE(RunForm(named, ""));
  EXPECT_EQ(RowText(named.app.screen, 12, 1, 80), std::string(80, ' '));
  EXPECT_EQ(RowText(named.app.screen, 13, 1, 80), std::string(80, ' '));
  if (old) {
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

// A choice field whose value is not in its list shows the first letter of
// the list on arrival, the rest of the field blank: one highlighted field at
// a time, and nothing of the old value left when the highlight moves on.
TEST(SettingsScreen, AChoiceFieldResetOnArrivalShowsOnlyItsLetter) {
  struct Choice {
    int item;
    int row;
    int width;
  };
  const std::vector<Choice> choices = {
      {8, 18, 16}, {9, 19, 21}, {10, 21, 12}, {11, 22, 12}, {12, 24, 12}};
  struct Case {
    const char* name;
    std::vector<std::string> slots;  // slots 8 to 12
    std::vector<std::string> shown;  // each field once the highlight was there
  };
  const std::vector<Case> cases = {
      {"empty", {"", "", "", "", ""}, {"C", "D", "S", "W", "Y"}},
      {"not in the lists",
       {"XYZ", "XYZ", "FORTNIGHTLY", "Zz", "MAYBE LATER"},
       {"C", "D", "S", "W", "Y"}},
      {"in the lists",
       {"Tabs", "CATEGORY/DATES", "Minutes", "Total", "No"},
       {"Tabs", "CATEGORY/DATES", "Minutes", "Total", "No"}},
  };
  auto fitted = [](std::string text, int width) {
    text.resize(static_cast<size_t>(width), ' ');
    return text;
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines(12, "");
    for (size_t i = 0; i < c.slots.size(); ++i) lines[7 + i] = c.slots[i];
    for (size_t at = 0; at < choices.size(); ++at) {
      const Choice& ch = choices[at];
      // The highlight on the field: its value, then blanks, all highlighted.
      HeadlessApp h;
      HandMadeFile(h, lines);
      EXPECT_FALSE(RunForm(h, Downs(ch.item - 1)));
      const Screen& s = h.app.screen;
      EXPECT_EQ(RowText(s, ch.row, 32, 31 + ch.width),
                fitted(c.shown[at], ch.width))
          << c.name << " item " << ch.item << Dump(s);
      EXPECT_EQ(RowAttrs(s, ch.row, 32, 31 + ch.width),
                std::string(static_cast<size_t>(ch.width), 'H'))
          << c.name << " item " << ch.item;
      // The fields after it still show the slot values, cut to the width.
      for (size_t later = at + 1; later < choices.size(); ++later) {
        const Choice& l = choices[later];
        EXPECT_EQ(RowText(s, l.row, 32, 31 + l.width),
                  fitted(c.slots[later].substr(0, l.width), l.width))
            << c.name << " item " << l.item;
      }
    }
    // After the whole walk (back on LOG FILE) every field it passed shows
    // its value in bright, and only LOG FILE is highlighted.
    HeadlessApp h;
    HandMadeFile(h, lines);
    EXPECT_FALSE(RunForm(h, Downs(12)));
    const Screen& s = h.app.screen;
    for (size_t at = 0; at < choices.size(); ++at) {
      const Choice& ch = choices[at];
      EXPECT_EQ(RowText(s, ch.row, 32, 31 + ch.width),
                fitted(c.shown[at], ch.width))
          << c.name << " item " << ch.item << Dump(s);
      EXPECT_EQ(RowAttrs(s, ch.row, 32, 31 + ch.width),
                std::string(static_cast<size_t>(ch.width), 'B'))
          << c.name << " item " << ch.item;
    }
    for (const Label& l : kLabels) {
      EXPECT_EQ(RowAttrs(s, l.row, 32, 32), l.row == 5 ? "H" : "B")
          << c.name << " " << l.text;
    }
    // What is stored is the letter alone (or the value kept).
    HeadlessApp left;
    HandMadeFile(left, lines);
    ASSERT_TRUE(RunForm(left, Downs(12) + "<esc>"));
    std::vector<std::string> saved = SavedLines(left);
    EXPECT_EQ((std::vector<std::string>(saved.begin() + 8, saved.begin() + 13)),
              c.shown)
        << c.name;
  }
}

ino_t Inode(const std::string& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Window A and another window B on one configuration: B's save comes
// between A's visits to the form.
TEST(SettingsScreen, TwoWindowsKeepEachOthersChanges) {
  HeadlessApp a;
  HandMadeFile(a, {"my.log", "01-01-26", "12-31-26", " 65", " 40", ".10"});
  test::LoadAtStart(a);
  test::OtherWindow b(a.app.configName);
  const std::string file = ConfigFileName(a.app.configName);

  ASSERT_TRUE(RunForm(a, Downs(3) + "150<esc>"));  // A: PC WATTS
  EXPECT_TRUE(b.Set(5, " 75").replaced.empty());   // B: MONITOR
  EXPECT_EQ(SavedLines(a)[4], "150");
  EXPECT_EQ(SavedLines(a)[5], " 75");

  // A only opens the form and leaves it: the file is not written at all.
  const ino_t before = Inode(file);
  const std::string bytes = test::ReadFile(file);
  ASSERT_TRUE(RunForm(a, "<esc>"));
  EXPECT_EQ(Inode(file), before);
  EXPECT_EQ(test::ReadFile(file), bytes);

  // The form shows B's value when A opens it again; A's next change keeps
  // it.
  ASSERT_FALSE(RunForm(a, Downs(5)));
  EXPECT_EQ(RowText(a.app.screen, 10, 32, 34), " 75") << Dump(a.app.screen);
  ASSERT_TRUE(RunForm(a, Downs(5) + ".20<esc>"));
  std::vector<std::string> lines = SavedLines(a);
  EXPECT_EQ(lines[4], "150");
  EXPECT_EQ(lines[5], " 75");
  EXPECT_EQ(lines[6], "  .20");
  EXPECT_EQ(a.app.cfg[5], " 75");
  EXPECT_TRUE(a.app.replacedSlots.empty());
}

// Where both changed one setting the later save wins, and only the later
// window's closing page says that it replaced another window's change.
TEST(SettingsScreen, WhereBothChangedASettingTheLaterWinsAndSaysSo) {
  HeadlessApp a;
  HandMadeFile(a, {"my.log", "01-01-26", "12-31-26", " 65", " 40"});
  test::LoadAtStart(a);
  test::OtherWindow b(a.app.configName);
  // B saves while A's form is open, showing the old value.
  test::KeysThen between(a.keys, ParseKeys("150<down>90<esc>").size(), [&] {
    EXPECT_TRUE(b.Set(4, "200").replaced.empty());
  });
  a.app.screen.backend = &between;
  ASSERT_TRUE(RunForm(a, Downs(3) + "150<down>90<esc>"));
  a.app.screen.backend = &a.keys;
  EXPECT_EQ(SavedLines(a)[4], "150");
  EXPECT_EQ(SavedLines(a)[5], " 90");
  EXPECT_EQ(a.app.replacedSlots, std::vector<int>{4});
  // B then changes it again, knowing only its own value: B wins now.
  EXPECT_EQ(b.Set(4, "300").replaced, std::vector<int>{4});
  EXPECT_EQ(SavedLines(a)[4], "300");
  EXPECT_EQ(SavedLines(a)[5], " 90");

  ASSERT_TRUE(
      test::RunWithKeys(a, "y<enter>", [](App& app) { QuitPrompt(app); }));
  const Screen& s = a.app.screen;
  const std::string line =
      "Another window's change was replaced by yours: PC POWER SUPPLY WATTS";
  EXPECT_EQ(RowText(s, 3, 1, static_cast<int>(line.size())), line) << Dump(s);
  EXPECT_EQ(RowText(s, 4, 1, 8), "Goodbye.");
}

TEST(SettingsScreen, OpensFromTheMainMenuAlwaysOnLogFile) {
  HeadlessApp h;
  h.keys.Push("xs" + Downs(3) + "150<esc>s");
  EXPECT_THROW(RunProgram(h.app), ScriptEnded);
  const Screen& s = h.app.screen;
  EXPECT_EQ(RowText(s, 1, 72, 79), "SETTINGS");
  EXPECT_EQ(RowAttrs(s, 5, 32, 71), std::string(40, 'H')) << Dump(s);
  EXPECT_EQ(RowText(s, 9, 32, 34), "150");
  EXPECT_EQ(RowAttrs(s, 9, 32, 34), "BBB");
  EXPECT_EQ(SavedLines(h)[4], "150");

  // Leaving goes back to the main menu, drawn afresh.
  HeadlessApp back;
  back.keys.Push("xs<esc>");
  EXPECT_THROW(RunProgram(back.app), ScriptEnded);
  EXPECT_EQ(RowText(back.app.screen, 1, 72, 79), "  MAIN  ");
  EXPECT_EQ(RowText(back.app.screen, 2, 1, 8), "SETTINGS");
  EXPECT_FALSE(std::filesystem::exists(ConfigFileName(back.app.configName)));
}

}  // namespace
}  // namespace tmx
