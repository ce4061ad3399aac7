#include "app/run_frame.h"

#include "config/config_slots.h"
#include "config/report_settings.h"
#include "files/one_line.h"
#include "files/safe_file.h"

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
  RunOnDevice(app, device, body);
  return true;
}

void RunOnDevice(App& app, const std::string& device, const RunBody& body) {
  RunFrame frame;
  frame.device = device;
  // A printer file that is the log would grow while it is being read.
  const std::string log = LogFileName(app.cfg[kLogNameSlot]);
  frame.guard.keep = {log, ConfigFileName(app.configName)};
  // A printer file made from a private log is private too.
  app.output.newFileMode = ModeLike(log);
  app.output.ops = app.files;
  OpenReportOutput(app.output, device, frame.guard);
  body(frame);
  // Nothing of a run stopped by the program's end is printed; the program
  // ends at the next wait for a key.
  if (frame.dropped) {
    DropReportOutput(app.output);
    return;
  }
  FlushReportOutput(app.output);
  ReportLostOutput(app.output, frame.guard);
  ShowWarnings(app.screen, frame.guard);
}

bool OpenLogForRun(Screen& s, LogReader& reader, const std::string& logName) {
  reader.OpenLog(logName);
  if (reader.LogLength() >= kMinLogBytes) return true;
  reader.CloseLog();
  ClearScreen(s);
  ConsolePrint(s, OneLine(LogProblem(logName, reader.OpenError())), true);
  AnyKeyPrompt(s, 4, 50);
  return false;
}

void ShowDateProblem(Screen& s, const ReportSettings& settings) {
  ClearScreen(s);
  ConsolePrint(s, settings.dateProblem, true);
  AnyKeyPrompt(s, 4, 50);
}

}  // namespace tmx
