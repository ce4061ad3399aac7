// The counting fixture shared by the count's and the scan's tests: a log
// that crosses days, weeks, switch-ons, a long record and the range's
// edges, the rules to count it by, and everything a count ends with as one
// text, so that two counts are compared at once.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/report_settings.h"
#include "engine/count.h"

namespace tmx::test {

// Crosses days, weeks and the range's both edges, with switch-ons on the
// first and the last record of a day, a record too long for the reader's
// buffer, a short one, a match through the date digits and a log that goes
// back in time.
inline std::vector<std::string> Records() {
  return {
      "9102281000000100  WP OLD.DOC",  // before the range
      "9102281100",
      "9103010800",  // the range's first day
      "9103010812000145  wp report.doc",
      "9103011000001500  REPORT PRINT",
      "9103031000000200  EDIT X",
      "9103040805",
      "9103040810003000  LS -L",
      "9103040900000100  " + std::string(200000, 'l') + " REPORT",
      "9103040930",
      "short",
      "9103111000000100  WP Y",
      "9103150800",
      "9103151000000315  ANYTHING",  // "0315" in its date
      "9103150900",
      "9103311000000100  WP LAST",  // the range's last day
      "9104010900000100  WP AFTER",
      "9104010900",
      "9103311100000100  WP BACK",
      "9103311200",
  };
}

struct Setup {
  CfgSlots cfg;
  Matcher matches;
  PeriodTable periods;
  ChartTables charts;
  CountRules rules;
};

inline std::unique_ptr<Setup> MakeSetup() {
  auto s = std::make_unique<Setup>();
  const std::string settings[] = {"T.LOG",   "03-01-91", "03-31-91",
                                  "150",     " 60",      "0.085",
                                  "T.CSV",   "Commas",   "DATES/CATEGORIES",
                                  "Seconds", "Weekly",   "Yes"};
  for (int k = 1; k <= 12; ++k) s->cfg[k] = settings[k - 1];
  s->cfg[51] = "WORDPROC";
  s->cfg[52] = "WP";
  s->cfg[53] = "EDIT ";
  s->cfg[76] = "DATES";
  s->cfg[77] = "0315";
  s->cfg[126] = "REPORTS";
  s->cfg[127] = "REPORT";
  const ReportSettings r = TakeReportSettings(s->cfg);
  BuildCategoryMatcher(s->cfg, s->matches);
  PreparePeriods(r, s->cfg, s->periods);
  PrepareChartTables(r, s->cfg, true, s->charts);
  s->rules.range = MakeDateRange(r.startDay, r.endDay);
  s->rules.matches = &s->matches;
  s->rules.periods = &s->periods;
  s->rules.charts = &s->charts;
  return s;
}

inline std::string LogOf(const std::vector<std::string>& records) {
  std::string log;
  for (const std::string& r : records) log += r + "\r\n";
  return log;
}

// Counts the log text with a counter of its own, as a worker has; the
// reader's buffer is smaller than the fixture's long record.
inline ScanCount CountText(const Setup& s, const std::string& log) {
  Counter counter;
  StartCounter(counter, s.rules);
  LogReaderOptions options;
  options.bufferBytes = 64 * 1024;
  LogReader reader;
  reader.OpenLogFromMemory(log, options);
  ScanCount k;
  while (!reader.LogAtEnd())
    EXPECT_TRUE(Count(k, counter, reader.ReadLogRecord(&counter.pieces)));
  return k;
}

// Records [from, to) of the fixture.
inline ScanCount CountPart(const Setup& s, std::size_t from, std::size_t to) {
  const std::vector<std::string> all = Records();
  return CountText(s, LogOf(std::vector<std::string>(
                          all.begin() + static_cast<std::ptrdiff_t>(from),
                          all.begin() + static_cast<std::ptrdiff_t>(to))));
}

// The whole scan's count with its own tables, and what they hold.
struct Whole {
  PeriodTable periods;
  ChartTables charts;
  SwitchOnState usage;
  ScanCount count;
  explicit Whole(const Setup& s) : periods(s.periods), charts(s.charts) {
    usage.keepLimit = 100;
    count.tables = CountTables{&periods, &charts, &usage};
  }
};

// Everything a count ends with, as text, so that two are compared at once.
inline std::string Figures(const Whole& w) {
  const RunTotals t = TotalsOf(w.count);
  std::string out = "bytes " + std::to_string(t.bytesRead) + " total " +
                    std::to_string(t.totalSeconds) + " days " +
                    std::to_string(t.daysInUse) + " shown " +
                    std::to_string(w.count.daysAtLastRun) + " last " +
                    t.lastDay + " current " + t.currentDate + "\n";
  for (int c = 0; c <= kCategories; ++c) {
    const CategoryRow& row = w.count.rows[c];
    out += std::to_string(t.categorySeconds[c]) + " " +
           (row.used ? std::string(row.command.data(), row.length) : "-") +
           "\n";
  }
  auto cells = [&](const PeriodTable& p) {
    for (std::size_t i = 0; i < p.seconds.size(); ++i)
      if (p.filled[i]) out += std::to_string(i) + "=" +
                              std::to_string(p.seconds[i]) + " ";
    out += "\n";
  };
  cells(w.periods);
  cells(w.charts.months);
  for (std::size_t d = 0; d < w.charts.days.seconds.size(); ++d)
    if (w.charts.days.used[d])
      out += std::to_string(d) + ":" +
             std::to_string(w.charts.days.seconds[d]) + " ";
  out += "\n" + w.usage.pending + std::to_string(w.usage.ended) + " kept " +
         std::to_string(w.usage.kept.size()) + " open " + w.usage.onDate +
         " " + std::to_string(w.usage.inUse);
  return out;
}

}  // namespace tmx::test
