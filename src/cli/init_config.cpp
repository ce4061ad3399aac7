/*
 * Creates a starter configuration for the given year, then tells the user what was written and
 * which commands come next. Success returns 0 and fills only `out`; failure returns 1 and fills
 * only `error`.
 */
#include "cli/init_config.h"

#include <cerrno>

#include "config/config_slots.h"
#include "config/config_store.h"
#include "config/starter_config.h"
#include "files/file_ops.h"
#include "logdata/user_paths.h"

namespace tmx {

int InitConfig(const std::string& configName, int year, std::string& out,
               std::string& error) {
  const CfgSlots cfg = StarterConfig(configName, year);
  const std::string file = ConfigFileName(configName);
  int failure = 0;
  if (!CreateConfig(configName, cfg, {}, &failure)) {
    error = failure == EEXIST
                ? file + " already exists: left as it is (give another NAME)"
                : file + " not written: " + ErrorText(failure);
    return 1;
  }
  // The default name is left out of the commands shown. For WORK they read "tmxreport WORK" and
  // "tmxreport --uncategorised --config WORK".
  const std::string name =
      configName == "TMXREPT" ? std::string() : " " + configName;
  const std::string option =
      configName == "TMXREPT" ? std::string() : " --config " + configName;
  // An empty path does not undo the creation: the reason is printed in its place.
  const std::string log = DefaultLogPath();
  out += file + " written: 20 categories of common Linux programs,\n" +
         "the date range " + cfg[kStartDateSlot] + " to " + cfg[kEndDateSlot] +
         " and the log tmxlog keeps:\n" +
         (log.empty() ? "none here: " + NoHomeReason() : log) + "\n" +
         "Open it with: tmxreport" + name + "\n" +
         "The time no category takes, with match strings to add on the\n" +
         "CATEGORIES screen: tmxreport --uncategorised" + option + "\n";
  return 0;
}

}  // namespace tmx
