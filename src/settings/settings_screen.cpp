/*
 * Shows the report settings as a form and writes the edited fields back to the configuration. One
 * table of fields drives drawing, editing and storing: the slots are copied into the shared menu
 * state, MenuBar edits those copies, and only after it returns do they go back into app.cfg and
 * get saved.
 */
#include "settings/settings_screen.h"

#include <array>
#include <string>
#include <string_view>

#include "app/config_save.h"
#include "config/config_slots.h"
#include "logdata/user_paths.h"
#include "ui/menu_bar.h"
#include "ui/text.h"

namespace tmx {

namespace {

// Labels are printed so that they end just left of this column, whatever their length.
constexpr int kFieldColumn = 32;

struct SettingField {
  int slot;
  int row;
  const char* label;
  ItemKind kind;
  int width;
  const char* help;
};

// The position here fixes the menu item: entry i is item i + 1, both when the form is filled and
// when it is read back.
constexpr std::array<SettingField, kSettingSlots> kFields = {{
    {kLogNameSlot, 5, "LOG FILE: ", FileNameField, 40,
     "What is the name of the Log file to be analyzed?"},
    {kStartDateSlot, 6, "STARTING DATE: ", DateField, 8,
     "Begin with what date?"},
    {kEndDateSlot, 7, "ENDING DATE: ", DateField, 8, "End with what date?"},
    {kPcWattsSlot, 9, "PC POWER SUPPLY WATTS: ", NumberField, 3,
     "Typical PC wattages are: 65, 150, 200 or 220 watts"},
    {kMonitorWattsSlot, 10, "EST. MONITOR WATTAGE: ", NumberField, 3,
     "monitor wattages vary from: 40 to 100 "},
    {kPriceSlot, 11, "COST PER KILOWATT HOUR: ", NumberField, 5,
     "Check your electric bill for this number"},
    {kExportNameSlot, 17, "IMPORT/EXPORT FILE NAME: ", FileNameField, 20,
     "What is the name of the delimited file to be created?"},
    {kDelimiterSlot, 18, "FIELD DELIMITERS: ", ChoiceField, 16,
     "select: Commas Tabs "},
    {kLayoutSlot, 19, "ROWS/COLUMNS CONTAIN: ", ChoiceField, 21,
     "select: DATES/CATEGORIES CATEGORY/DATES "},
    {kTimeFormatSlot, 21, "TIME FORMAT: ", ChoiceField, 12,
     "select: Seconds Minutes Hour:Minutes "},
    {kSummarySlot, 22, "SUMMARIES:  ", ChoiceField, 12,
     "select: Weekly Monthly Quarterly Total "},
    {kUsageListSlot, 24, "MAKE USAGE REPORT?:  ", ChoiceField, 12,
     "select: Yes No "},
}};

// The slot's text at the left of a blank field, cut to the field's width.
std::string FieldText(const std::string& slot, int width) {
  std::string text = slot.substr(0, static_cast<size_t>(width));
  text.resize(static_cast<size_t>(width), ' ');
  return text;
}

// What a field leaves in its slot. A slot longer than its field (a path
// written into the configuration by hand) shows cut, but is kept whole
// unless the field now holds something else.
std::string StoredText(const std::string& slot, const std::string& field,
                       int width) {
  // Both sides are compared without trailing blanks because the field is padded. A 50-character
  // path in a 40-wide field shows 40 characters; if those are unchanged, all 50 are kept,
  // otherwise the field's text replaces the whole path.
  std::string now = WithoutTrailingBlanks(field);
  if (slot.size() > static_cast<size_t>(width) &&
      now == WithoutTrailingBlanks(FieldText(slot, width))) {
    return WithoutTrailingBlanks(slot);
  }
  return now;
}

// With LOG FILE empty the report reads tmxlog's log: say which file that is.
void ShowDefaultLog(Screen& s) {
  // Columns 10 to 80 inclusive, 71 characters. A longer path keeps its end, where the file name
  // is: three dots and the last 68 characters.
  constexpr size_t kRoom = 80 - 10 + 1;
  std::string path = DefaultLogPath();
  if (path.empty()) path = "none: there is no home directory (set HOME)";
  if (path.size() > kRoom)
    path = "..." + path.substr(path.size() - (kRoom - 3));
  ScreenWriter(s, "An empty LOG FILE means the log tmxlog keeps:", 12, 10,
               ColourBright);
  ScreenWriter(s, path, 13, 10, ColourBright);
}

}  // namespace

std::string SettingLabel(int slot) {
  for (const SettingField& f : kFields) {
    if (f.slot != slot) continue;
    std::string label = f.label;
    // Cutting at the first colon also drops the blanks some labels carry after it.
    return label.substr(0, label.find(':'));
  }
  return "";
}

void SettingsScreen(App& app) {
  Screen& s = app.screen;
  MenuScreen& m = app.menu;
  // Must come before the fields are filled, since they are copied from app.cfg below.
  RefreshAppConfig(app);
  ClearScreen(s);
  ScreenWriter(s,
               "The variables below are used to create a delimited data file "
               "which",
               14, 10, ColourBright);
  ScreenWriter(s,
               "may be viewed directly or imported into any spreadsheet or "
               "database.",
               15, 10, ColourBright);
  for (size_t i = 0; i < kFields.size(); ++i) {
    const SettingField& f = kFields[i];
    // Items count from 1; index 0 of the help texts holds the general help line set further down.
    int item = static_cast<int>(i) + 1;
    std::string_view label = f.label;
    // Console text, so the labels keep the cleared screen's normal colour.
    MoveCursor(s, f.row, kFieldColumn - static_cast<int>(label.size()));
    ConsolePrint(s, label, false);
    m.rows[item] = static_cast<std::int16_t>(f.row);
    m.columns[item] = kFieldColumn;
    m.kinds[item] = f.kind;
    m.widths[item] = static_cast<std::int16_t>(f.width);
    m.helpTexts[item] = f.help;
    // This is a working copy; the slot itself stays untouched while the form is open.
    m.itemTexts[item] = FieldText(app.cfg[f.slot], f.width);
  }
  // A slot of nothing but blanks counts as empty too. The test is made once, before editing, and
  // the note fills rows 12 and 13, which no field uses.
  if (app.cfg[kLogNameSlot].find_first_not_of(' ') == std::string::npos)
    ShowDefaultLog(s);
  m.helpTexts[0] =
      "Press the arrow keys to move the cursor. Press [ESC] when done";
  m.keyHelp = "Esc              saves the settings and leaves\n"
              "Home End PgUp PgDn Ins Del  save and leave as well";
  // The menu state outlives this call, so the starting item is set again on each visit.
  m.results[SettingsMenuId] = 1;
  MenuBar(s, m, SettingsMenuId, "SETTINGS", FormMode,
          static_cast<int>(kFields.size()));
  for (size_t i = 0; i < kFields.size(); ++i) {
    const SettingField& f = kFields[i];
    // The old slot is passed in as well, because StoredText needs it to recognise a value that was
    // only shown cut.
    app.cfg[f.slot] = StoredText(app.cfg[f.slot], m.itemTexts[i + 1], f.width);
  }
  // Saving after the loop writes all twelve slots together.
  SaveAppConfig(app);
}

}  // namespace tmx
