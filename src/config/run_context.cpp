#include "config/run_context.h"

#include "files/safe_file.h"

namespace tmx {

Status OpenRunLog(LogReader& reader, const std::string& logName) {
  reader.OpenLog(logName);
  if (reader.LogLength() >= kMinLogBytes) return {};
  reader.CloseLog();
  return Failed(Failure::Log, LogProblem(logName, reader.OpenError()));
}

void OpenRunContext(RunContext& run, const CfgSlots& cfg,
                    std::string_view configName) {
  run.settings = TakeReportSettings(cfg);
  const std::string& log = run.settings.logName;
  // A printer file, export or TMXUSE.DAT that is the log would grow or be
  // replaced while it is read; one that is the configuration would lose it.
  run.guard.keep = {log, ConfigFileName(configName)};
  run.newFileMode = ModeLike(log);
  if (!run.settings.dateProblem.empty()) {
    run.opened = Failed(Failure::Dates, run.settings.dateProblem);
    return;
  }
  run.opened = OpenRunLog(run.log, log);
}

std::vector<Status> RunFailures(const RunContext& run) {
  std::vector<Status> failures;
  if (!run.opened.ok()) failures.push_back(run.opened);
  for (const std::string& w : run.guard.warnings)
    failures.push_back(Failed(Failure::Output, w));
  return failures;
}

}  // namespace tmx
