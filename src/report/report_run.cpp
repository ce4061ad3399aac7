#include "report/report_run.h"

#include "report/delimited_export.h"
#include "output/destination_menu.h"
#include "report/log_scan.h"
#include "report/period_table.h"
#include "report/summary_report.h"
#include "report/usage_run.h"

namespace tmx {

namespace {

// Outputs that were not written because they named the log or the
// configuration file, one line each, before the main menu returns.
void ShowWarnings(Screen& s, const OutputGuard& guard) {
  if (guard.warnings.empty()) return;
  ClearScreen(s);
  for (const std::string& w : guard.warnings) ConsolePrint(s, w, true);
  AnyKeyPrompt(s, 25, 1);
}

void RunPhases(App& app, UsageRun& run) {
  Screen& s = app.screen;
  const ReportSettings& settings = run.settings;
  run.guard.keep = {settings.logName, ConfigFileName(app.configName)};
  OpenReportOutput(app.output, run.device, run.guard);
  PreparePeriods(settings, app.cfg, run.periods);
  ClearScreen(s);
  DrawProgressBox(s, run.device, settings.startText, settings.endText);
  DrawScanScreen(s, app.cfg);
  BuildMatchTable(app.cfg, run.matches);
  if (!ScanLog(s, run)) return;
  FinishUsageFile(run.usage, run.guard);
  WriteExport(settings, run.periods, run.guard);
  ShowPercentages(s, run.totals);

  const bool screen = IsScreen(app.output);
  const std::string margin = screen ? "" : std::string(10, ' ');
  if (screen) {
    AnyKeyPrompt(s, 4, 50);
  } else {
    PrintHeader(s, app.output, margin);
  }
  PrintSummary(s, app.output, settings, run.totals, margin);
  if (screen) {
    AnyKeyPrompt(s, 3, 50);
  } else {
    PrintCategoryTable(s, app.output, run.totals, app.cfg, margin);
  }
  if (settings.usageListLetter == 'Y') {
    PrintUsageList(s, app.output, run.usage, margin);
  }
}

}  // namespace

void ReportRun(App& app) {
  ClearScreen(app.screen);
  std::string device = ChooseDestination(app.screen, app.menu);
  if (device.empty()) return;
  UsageRun run;
  run.device = device;
  run.settings = TakeReportSettings(app.cfg);
  run.threads = app.scanThreads;
  if (app.scanChunkBytes > 0) run.chunkBytes = app.scanChunkBytes;
  RunPhases(app, run);
  // Whatever went to a printer is complete once the main menu is back.
  FlushReportOutput(app.output);
  ShowWarnings(app.screen, run.guard);
}

}  // namespace tmx
