#include "app/config_save.h"

#include "files/file_ops.h"

namespace tmx {

bool SaveAppConfig(App& app) {
  std::string reason = app.configProblem;
  if (reason.empty()) {
    int error = 0;
    if (SaveConfig(app.configName, app.cfg, app.files, &error)) return true;
    reason = "FILE " + ConfigFileName(app.configName) + ": " + ErrorText(error);
  }
  app.settingsNotSaved = reason;
  Screen& s = app.screen;
  ClearScreen(s);
  ConsolePrint(s, "SETTINGS NOT SAVED: " + reason, true);
  AnyKeyPrompt(s, 25, 1);
  return false;
}

}  // namespace tmx
