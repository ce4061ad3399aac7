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

}  // namespace tmx
