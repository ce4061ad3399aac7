#include "report/report_run.h"

#include "app/run_frame.h"
#include "report/delimited_export.h"
#include "report/html_export.h"
#include "report/log_scan.h"
#include "engine/period_table.h"
#include "report/summary_report.h"
#include "report/usage_list.h"
#include "report/usage_run.h"

namespace tmx {

namespace {

void RunPhases(App& app, UsageRun& run, RunFrame& frame) {
  Screen& s = app.screen;
  const ReportSettings& settings = run.settings;
  // What the run makes from a private log is private too.
  const mode_t mode = frame.run.newFileMode;
  run.usage.newFileMode = mode;
  run.usage.ops = app.files;
  PreparePeriods(settings, app.cfg, run.periods);
  PrepareHtml(run, app.cfg, !app.htmlFile.empty());
  ClearScreen(s);
  DrawProgressBox(s, run.device, settings.startText, settings.endText);
  DrawScanScreen(s, app.cfg);
  PresentScreen(s);  // a short scan would otherwise be over before it shows
  BuildCategoryMatcher(app.cfg, run.matches);
  if (!frame.run.opened.ok()) {
    ShowRunFailure(s, frame.run.opened);
    return;
  }
  ScanLog(s, run, frame.run.log);
  // A signal or a lost terminal stopped the scan: the part read is not the
  // report, so TMXUSE.DAT and the export stay as they were.
  if (ProgramEnding(s)) {
    frame.dropped = true;
    return;
  }
  FinishUsageFile(run.usage, frame.run.guard);
  // Before the export, which empties the period table.
  if (!app.htmlFile.empty())
    WriteHtmlReport(run, app.cfg, app.htmlFile, frame.run.guard, mode, app.files);
  WriteExport(settings, run.periods, frame.run.guard, mode, app.files);
  ShowPercentages(s, run.totals);
  // A printer run clears the screen for the summary without waiting: the
  // final figures reach the display first.
  PresentScreen(s);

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

void UsageReport(App& app, RunFrame& frame) {
  UsageRun run;
  run.device = frame.device;
  run.settings = frame.run.settings;
  run.threads = app.scanThreads;
  if (app.scanChunkBytes > 0) run.chunkBytes = app.scanChunkBytes;
  if (frame.run.opened.kind == Failure::Dates) {
    ShowRunFailure(app.screen, frame.run.opened);
    return;
  }
  RunPhases(app, run, frame);
}

}  // namespace

void ReportRun(App& app) {
  RunToDestination(app, [&app](RunFrame& frame) { UsageReport(app, frame); });
}

void ReportRunOn(App& app, RunContext& run, const std::string& device) {
  RunOnDevice(app, run, device,
              [&app](RunFrame& frame) { UsageReport(app, frame); });
}

}  // namespace tmx
