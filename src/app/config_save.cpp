/*
 * Keeps two copies of the slots in step with the file: app.cfg as edited and app.cfgInFile as last
 * seen on disk. A difference between them marks a slot as this run's change, which a refresh must
 * not overwrite; other slots are updated in both copies.
 */
#include "app/config_save.h"

#include <algorithm>

#include "files/file_ops.h"
#include "files/one_line.h"

namespace tmx {

bool SaveAppConfig(App& app) {
  std::string reason = app.configProblem;
  if (reason.empty()) {
    const SlotSave saved =
        SaveChangedSlots(app.configName, app.cfgInFile, app.cfg, app.files);
    if (saved.problem.empty()) {
      std::vector<int>& all = app.replacedSlots;
      all.insert(all.end(), saved.replaced.begin(), saved.replaced.end());
      std::sort(all.begin(), all.end());
      // std::unique drops only adjacent repeats, hence the sort; a slot replaced by two saves is
      // named once.
      all.erase(std::unique(all.begin(), all.end()), all.end());
      return true;
    }
    reason = saved.problem;
  }
  app.settingsNotSaved = reason;
  Screen& s = app.screen;
  ClearScreen(s);
  ConsolePrint(s, "SETTINGS NOT SAVED: " + OneLine(reason), true);
  AnyKeyPrompt(s, 25, 1);
  return false;
}

void RefreshAppConfig(App& app) {
  if (!app.configProblem.empty()) return;
  CfgSlots disk;
  if (!LoadConfig(app.configName, disk).empty()) return;
  for (int k = 1; k <= kSlotCount; ++k) {
    if (app.cfg[k] != app.cfgInFile[k]) continue;  // this run's change
    app.cfg[k] = disk[k];
    app.cfgInFile[k] = disk[k];
  }
}

}  // namespace tmx
