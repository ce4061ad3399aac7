/*
 * Turns a run's settings and tables into rules for the chunked scan, then stores the scan's end
 * and totals in the run.
 */
#include "report/usage_count.h"

namespace tmx {

ScanStop CountUsage(UsageRun& run, LogReader& opened, const ScanWatch& watch,
                    ScanCount& whole) {
  CountRules rules;
  rules.range = MakeDateRange(run.settings.startDay, run.settings.endDay);
  rules.matches = &run.matches;
  rules.periods = &run.periods;
  rules.charts = &run.charts;
  // These point into run, so run must outlive any use of whole.tables.
  whole.tables = CountTables{&run.periods, &run.charts, &run.usage};
  ScanJob job;
  job.rules = &rules;
  job.workers = run.threads;
  job.chunkBytes = run.chunkBytes;
  job.watch = watch;
  const ScanStop end = ScanChunks(opened, job, whole);
  run.scanEnd = end.end;
  run.totals = TotalsOf(whole);
  return end;
}

}  // namespace tmx
