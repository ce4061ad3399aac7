// The record every interactive screen fills before it calls MenuBar.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tmx {

enum ItemKind : std::int16_t {
  PickItem = 0,
  TextField = 1,
  NumberField = 2,
  DateField = 3,
  // A file name: letters keep their case, and ~ is accepted as well, so a
  // Linux path can be typed as it is.
  FileNameField = 4,
  ChoiceField = 5,
};

enum MenuMode : std::int16_t {
  PromptMode = 0,
  BarMode = 1,
  FormMode = 2,
};

// The menu ids of the program's screens: each selects the results entry
// that remembers its current item. The category definition and the detail
// search strings share one id, each resetting it to 1.
enum MenuId : int {
  MainMenuId = 1,
  DestinationMenuId = 2,
  SettingsMenuId = 4,
  CategoryListMenuId = 5,
  FormMenuId = 6,
  PurgeMenuId = 7,
  QuitMenuId = 8,
};

inline constexpr int kMenuEntries = 31;  // entries 0..30

struct MenuScreen {
  // Item texts; a field's text is exactly as wide as the field.
  std::array<std::string, kMenuEntries> itemTexts;
  // Entry 0: the key hint for row 2; entries 1..count: row 1 help texts
  // (for a choice field, its list of choices).
  std::array<std::string, kMenuEntries> helpTexts;
  std::array<std::int16_t, kMenuEntries> kinds{};
  // Entry 0: the exit key; entry m: the current item of menu id m, kept for
  // the whole run so a menu reopens where it was left.
  std::array<std::int16_t, kMenuEntries> results{};
  std::array<std::int16_t, kMenuEntries> rows{};
  std::array<std::int16_t, kMenuEntries> columns{};
  std::array<std::int16_t, kMenuEntries> widths{};  // choice fields only
  // The screen's own lines of its F1 panel (what saves or leaves it), after
  // those of its mode; cleared by MenuBar, like the key hint.
  std::string keyHelp;
};

}  // namespace tmx
