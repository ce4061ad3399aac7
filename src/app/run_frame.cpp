#include "app/run_frame.h"

#include "output/destination_menu.h"
#include "output/report_output.h"

namespace tmx {

namespace {

// Outputs that were refused (they named the log or the configuration
// file) or could not be written, one line each.
void ShowWarnings(Screen& s, const OutputGuard& guard) {
  if (guard.warnings.empty()) return;
  ClearScreen(s);
  for (const std::string& w : guard.warnings) ConsolePrint(s, OneLine(w), true);
  AnyKeyPrompt(s, 25, 1);
}

}  // namespace

bool RunToDestination(App& app, const RunBody& body) {
  ClearScreen(app.screen);
  const std::string device = ChooseDestination(app.screen, app.menu);
  if (device.empty()) return false;
  RunContext run;
  OpenRunContext(run, app.cfg, app.configName);
  RunOnDevice(app, run, device, body);
  return true;
}

void RunOnDevice(App& app, RunContext& run, const std::string& device,
                 const RunBody& body) {
  RunFrame frame{device, run};
  RunTarget target = TargetOf(app);
  OpenRunOutput(target, run, device);
  body(frame);
  // Nothing of a run stopped by the program's end is printed; the program
  // ends at the next wait for a key.
  if (frame.dropped) {
    DropReportOutput(app.output);
    return;
  }
  FinishRunOutput(target, run);
  ShowWarnings(app.screen, run.guard);
}

void OpenRunOutput(RunTarget& target, RunContext& run,
                   const std::string& device) {
  target.output.newFileMode = run.newFileMode;
  target.output.ops = target.files;
  OpenReportOutput(target.output, device, run.guard);
}

void FinishRunOutput(RunTarget& target, RunContext& run) {
  FlushReportOutput(target.output);
  ReportLostOutput(target.output, run.guard);
}

void ShowRunFailure(Screen& s, const Status& failure) {
  ClearScreen(s);
  ConsolePrint(s, failure.line, true);
  AnyKeyPrompt(s, 4, 50);
}

}  // namespace tmx
