#include "report/report_run.h"

#include "app/run_frame.h"
#include "engine/period_table.h"
#include "report/delimited_export.h"
#include "report/html_export.h"
#include "report/log_scan.h"
#include "report/summary_report.h"
#include "report/usage_count.h"
#include "report/usage_list.h"
#include "report/usage_run.h"

namespace tmx {

namespace {

// The run's own state, from its context: made afresh for every run.
void StartUsageRun(const RunTarget& target, const RunContext& context,
                   const std::string& device, UsageRun& run) {
  run.device = device;
  run.settings = context.settings;
  run.threads = target.scanThreads;
  if (target.scanChunkBytes > 0) run.chunkBytes = target.scanChunkBytes;
  // What the run makes from a private log is private too.
  run.usage.newFileMode = context.newFileMode;
  run.usage.ops = target.files;
  PreparePeriods(run.settings, target.cfg, run.periods);
  PrepareHtml(run, target.cfg, !target.htmlFile.empty());
}

// After the scan: TMXUSE.DAT, the HTML report and the export, each guarded.
void WriteUsageFiles(const RunTarget& target, UsageRun& run,
                     RunContext& context) {
  FinishUsageFile(run.usage, context.guard);
  // Before the export, which empties the period table.
  if (!target.htmlFile.empty())
    WriteHtmlReport(run, target.cfg, target.htmlFile, context.guard,
                    context.newFileMode, target.files);
  WriteExport(run.settings, run.periods, context.guard, context.newFileMode,
              target.files);
}

// The summary and what follows it: on the screen with its two key waits,
// on a printer after the header, with the category table.
void ShowOrPrintReport(App& app, UsageRun& run) {
  Screen& s = app.screen;
  const bool screen = IsScreen(app.output);
  const std::string margin = screen ? "" : std::string(10, ' ');
  if (screen) {
    AnyKeyPrompt(s, 4, 50);
  } else {
    PrintHeader(s, app.output, margin);
  }
  PrintSummary(s, app.output, run.settings, run.totals, margin);
  if (screen) {
    AnyKeyPrompt(s, 3, 50);
  } else {
    PrintCategoryTable(s, app.output, run.totals, app.cfg, margin);
  }
  if (run.settings.usageListLetter == 'Y') {
    PrintUsageList(s, app.output, run.usage, margin);
  }
}

void RunPhases(App& app, UsageRun& run, RunFrame& frame) {
  Screen& s = app.screen;
  ClearScreen(s);
  DrawProgressBox(s, run.device, run.settings.startText, run.settings.endText);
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
  WriteUsageFiles(TargetOf(app), run, frame.run);
  ShowPercentages(s, run.totals);
  // A printer run clears the screen for the summary without waiting: the
  // final figures reach the display first.
  PresentScreen(s);
  ShowOrPrintReport(app, run);
}

void UsageReport(App& app, RunFrame& frame) {
  if (frame.run.opened.kind == Failure::Dates) {
    ShowRunFailure(app.screen, frame.run.opened);
    return;
  }
  UsageRun run;
  StartUsageRun(TargetOf(app), frame.run, frame.device, run);
  RunPhases(app, run, frame);
}

}  // namespace

void ReportRun(App& app) {
  RunToDestination(app, [&app](RunFrame& frame) { UsageReport(app, frame); });
}

void ReportWithoutScreen(RunTarget& target, RunContext& context,
                         const std::string& device) {
  OpenRunOutput(target, context, device);
  UsageRun run;
  StartUsageRun(target, context, device, run);
  BuildCategoryMatcher(target.cfg, run.matches);
  ScanCount whole;
  CountUsage(run, context.log, ScanWatch{}, whole);
  context.log.CloseLog();
  WriteUsageFiles(target, run, context);
  const std::string margin(10, ' ');
  PrintHeader(target.output, margin);
  PrintSummary(target.output, run.settings, run.totals, margin);
  PrintCategoryTable(target.output, run.totals, target.cfg, margin);
  if (run.settings.usageListLetter == 'Y')
    PrintUsageList(target.output, run.usage, margin);
  FinishRunOutput(target, context);
}

}  // namespace tmx
