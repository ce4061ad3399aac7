#include "purge/purge_log.h"

#include <string>
#include <string_view>

#include "config/config_slots.h"
#include "config/report_settings.h"
#include "files/one_line.h"
#include "logdata/date_time.h"
#include "logdata/user_paths.h"
#include "ui/menu_bar.h"
#include "ui/text.h"

namespace tmx {

namespace {

constexpr int kFileWidth = 15;
const std::string kBlankDate = "  -  -  ";

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

// One prompt field at row 2, column 1, over whatever the screen shows.
int RunPrompt(App& app, std::string text, ItemKind kind, const char* help) {
  MenuScreen& m = app.menu;
  m.helpTexts[0] = "";
  m.itemTexts[1] = std::move(text);
  m.helpTexts[1] = help;
  m.kinds[1] = kind;
  m.widths[1] = static_cast<std::int16_t>(m.itemTexts[1].size());
  m.rows[1] = 2;
  m.columns[1] = 1;
  m.results[PurgeMenuId] = 1;
  MenuBar(app.screen, m, PurgeMenuId, " PURGE ", PromptMode, 1);
  return m.results[0];
}

// Until Enter or Esc; Enter keeps the typed date for the next purge.
int AskDate(App& app) {
  PurgeMemory& mem = app.purge;
  for (;;) {
    int key = RunPrompt(app, IsBlank(mem.date) ? kBlankDate : mem.date,
                        DateField, "REMOVE ALL LOG RECORDS BEFORE WHAT DATE?");
    if (key == KeyEnter) mem.date = app.menu.itemTexts[1];
    if (key == KeyEnter || key == KeyEsc) return key;
  }
}

// Until Enter or Esc; whatever the field holds is kept for the next prompt.
int AskFile(App& app) {
  PurgeMemory& mem = app.purge;
  for (;;) {
    std::string text = IsBlank(mem.file) ? "" : mem.file;
    text.resize(kFileWidth, ' ');
    int key = RunPrompt(app, std::move(text), FileNameField,
                        "MOVE THE PURGED RECORDS TO WHAT FILE?");
    mem.file = app.menu.itemTexts[1];
    if (key == KeyEnter || key == KeyEsc) return key;
  }
}

}  // namespace

void PurgeLog(App& app) {
  PurgeFileOps ops;
  ops.files = app.files;
  PurgeLog(app, ops);
}

void PurgeLog(App& app, const PurgeFileOps& ops) {
  for (;;) {
    if (AskDate(app) == KeyEsc) return;
    if (AskFile(app) == KeyEnter) break;
  }
  Screen& s = app.screen;
  const PurgeMemory& mem = app.purge;
  ClearScreen(s);
  ConsolePrint(s, "MOVING ALL RECORDS BEFORE " + mem.date, true);
  ConsolePrint(s, "TO THE FILE " + OneLine(mem.file), true);
  // Records are compared with the date as typed: say where a blank in its
  // month or day puts the cut, so the result is never a surprise.
  const TypedDateLimits cut = LimitsOfTypedDate(mem.date);
  ConsolePrint(s,
               cut.incomplete
                   ? "THE DATE IS INCOMPLETE: MOVING THE RECORDS BEFORE " +
                         FormatYmdAsMdy(DateNumberToYmd(cut.from))
                   : "",
               true);
  PresentScreen(s);

  PurgeRequest request;
  request.logName = LogFileName(app.cfg[kLogNameSlot]);
  request.purgeName = ExpandHome(WithoutTrailingBlanks(mem.file));
  request.configFile = ConfigFileName(app.configName);
  request.cutoff = cut.from;
  if (!request.purgeName.empty()) {
    PurgeResult result = RunPurge(s, request, ops);
    if (result.outcome == PurgeOutcome::Stopped) return;
    for (const std::string& line : result.messages)
      ConsolePrint(s, OneLine(line), true);
  }
  AnyKeyPrompt(s, 25, 1);
}

}  // namespace tmx
