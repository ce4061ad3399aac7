// The menu bar and the field editor under random key streams on every screen
// of the program (main menu, destination, quit, settings, category list and
// form, detail strings, purge prompts), started from random remembered items
// and random configuration texts. Before every key: each field's text is as
// wide as its field, every remembered item is the one it started as or lies
// in 1..count of its menu; the wrapped ScreenWriter (fuzz_support.cpp) sees
// that nothing is drawn outside the 25x80 screen.
#include <array>
#include <cstdint>
#include <string>

#include "app/app.h"
#include "categories/category_editor.h"
#include "detail/detail_report.h"
#include "fuzz/fuzz_support.h"
#include "output/destination_menu.h"
#include "purge/purge_log.h"
#include "settings/settings_screen.h"
#include "shell/quit_prompt.h"
#include "ui/menu_bar.h"

using namespace tmx;
using tmx::fuzz::Require;

namespace {

// Items per menu id; 0 for ids no screen uses.
constexpr std::array<int, kMenuEntries> kCounts = {0,  6,  3, 0, 12,
                                                   20, 20, 1, 2};
constexpr std::array<int, 13> kSettingWidths = {0,  40, 8,  8,  3,  3, 5,
                                                20, 16, 21, 12, 12, 12};

// The program's main menu call, as MainMenu makes it.
void MainMenuScreen(App& app) {
  static const char* const kTexts[] = {"SETTINGS",   "REPORT", "DETAIL",
                                       "CATEGORIES", "PURGE",  "QUIT"};
  ClearScreen(app.screen);
  for (int i = 1; i <= 6; ++i) {
    app.menu.itemTexts[i] = kTexts[i - 1];
    app.menu.helpTexts[i] = "help";
  }
  MenuBar(app.screen, app.menu, MainMenuId, "  MAIN  ", BarMode, 6);
}

// A key of any kind, biased to the ones menus and fields act on.
int KeyOf(fuzz::FuzzInput& in) {
  static constexpr int kSpecial[] = {
      KeyEnter,  KeyEsc,    KeyBackspace, ' ',       -ScanUp,
      -ScanDown, -ScanLeft, -ScanRight,   -ScanHome, -ScanEnd,
      -ScanPgUp, -ScanPgDn, -ScanIns,     -ScanDel};
  const std::uint8_t b = in.Byte();
  if (b < std::size(kSpecial) * 4) return kSpecial[b % std::size(kSpecial)];
  if (b < 64)
    return -static_cast<int>(in.Byte() % 134 + 1);  // any extended key
  // No "/": a typed file name must stay in the scratch directory.
  return b == '/' ? '.' : b;
}

struct Checker {
  const App* app = nullptr;
  std::array<std::int16_t, kMenuEntries> initial{};

  void FieldWidths(const MenuScreen& m, const std::string& title) const {
    auto width = [&](int i, std::size_t w) {
      Require(m.itemTexts[i].size() == w,
              title + " item " + std::to_string(i) + " is " +
                  std::to_string(m.itemTexts[i].size()) + " wide, not " +
                  std::to_string(w));
    };
    if (title == "SETTINGS") {
      for (int i = 1; i <= 12; ++i) {
        const std::size_t w = static_cast<std::size_t>(kSettingWidths[i]);
        if (m.kinds[i] == ChoiceField && m.itemTexts[i].size() == 1) continue;
        width(i, w);
      }
    } else if (title == "CATEGORY" || title == " DETAIL ") {
      const std::size_t w = m.kinds[1] == PickItem ? 30 : 20;
      for (int i = 1; i <= 20; ++i) width(i, w);
    } else if (title.rfind(" PURGE ", 0) == 0) {
      width(1, m.kinds[1] == DateField ? 8 : 15);
    }
  }

  void operator()(const Screen& s, bool) const {
    const MenuScreen& m = app->menu;
    FieldWidths(m, fuzz::TitleOf(s));
    const int exitKey = m.results[0];
    Require(exitKey == 0 || exitKey == KeyEnter || exitKey == KeyEsc ||
                exitKey == ScanHome || exitKey == ScanPgUp ||
                exitKey == ScanEnd || exitKey == ScanPgDn ||
                exitKey == ScanIns || exitKey == ScanDel,
            "exit key " + std::to_string(exitKey));
    for (int id = 1; id < kMenuEntries; ++id) {
      const int r = m.results[id];
      Require(r == initial[id] || (r >= 1 && r <= kCounts[id]),
              "remembered item " + std::to_string(r) + " of menu " +
                  std::to_string(id));
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  fuzz::FuzzInput in(data, size);
  fuzz::ScratchDir dir;
  fuzz::CheckedBackend keys;
  App app;
  app.screen.backend = &keys;
  app.configName = "FUZZ";

  // Remembered items from anywhere in the 16-bit range, mostly small.
  Checker checker;
  checker.app = &app;
  for (int id = 1; id < kMenuEntries; ++id) {
    const std::uint8_t b = in.Byte();
    app.menu.results[id] = static_cast<std::int16_t>(
        b < 200 ? b % 24 : static_cast<std::int16_t>(b << 8 | in.Byte()));
  }
  checker.initial = app.menu.results;
  // The slots the forms show, of any length.
  for (int slot : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 26, 27, 551, 552}) {
    app.cfg[slot] = in.Bytes(48);
    // Some of these name files, which must stay in the scratch directory.
    for (char& c : app.cfg[slot]) c = c == '/' ? '.' : c;
  }
  const unsigned screen = in.Below(8);
  while (!in.Empty() && keys.keys.size() < 400) keys.PushKey(KeyOf(in));
  keys.check = checker;

  try {
    for (int round = 0; round < 50; ++round) {
      switch (screen) {
        case 0: MainMenuScreen(app); break;
        case 1: ChooseDestination(app.screen, app.menu); break;
        case 2: QuitPrompt(app); break;
        case 3: SettingsScreen(app); break;
        case 4: CategoryEditor(app); break;
        case 5: DetailReport(app); break;
        default: PurgeLog(app); break;
      }
    }
  } catch (const ScriptEnded&) {
  }
  return 0;
}
