/*
 * Gathers the results of a usage run into an HtmlReport and writes its text through ReplaceFile.
 * PrepareHtml has to come before the records are counted, since it sets up the chart tables and
 * the limit of kept switch-on periods that the report later reads. MakeHtmlReport then fills the
 * summary and categories, AddPeriods picks a period table coarse enough to draw, and AddUsage
 * chooses between timeline and calendar. The run is only read here, but WriteExport empties the
 * table it is given, so if that is run.periods the report must be made first.
 */
#include "report/html_export.h"

#include <algorithm>

#include "config/config_slots.h"
#include "files/safe_file.h"
#include "logdata/date_time.h"
#include "output/html_charts.h"
#include "report/delimited_export.h"
#include "report/summary_report.h"

namespace tmx {

namespace {

std::string TrimmedLeft(const std::string& text) {
  const std::size_t i = text.find_first_not_of(' ');
  return i == std::string::npos ? std::string() : text.substr(i);
}

std::string TrimmedRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The first and last period rows that hold any time; first > last if none.
struct Rows {
  int first = 1;
  int last = 0;
  int Count() const { return last >= first ? last - first + 1 : 0; }
};

Rows FilledRows(const PeriodTable& t) {
  Rows rows;
  // Starts past the last row so that min and max work from the first hit; with no hit, first stays
  // above last and Count() gives 0.
  rows.first = t.count + 1;
  for (int p = 1; p <= t.count; ++p) {
    for (int c = 1; c < kPeriodColumns; ++c) {
      if (!t.filled[t.Cell(p, c)]) continue;
      rows.first = std::min(rows.first, p);
      rows.last = std::max(rows.last, p);
      // One filled category is enough for the row. Empty rows between the first and last filled
      // ones stay in the range, which keeps the time axis unbroken.
      break;
    }
  }
  return rows;
}

const char* Heading(char letter) {
  switch (letter) {
    case 'W': return "Weekly";
    case 'M': return "Monthly";
    default: return "Quarterly";
  }
}

const char* Unit(char letter) {
  switch (letter) {
    case 'W': return "weekly";
    case 'M': return "monthly";
    default: return "quarterly";
  }
}

// Copies the given rows into the form the page draws, with the seconds and cell texts appended row
// after row, kPeriodColumns - 1 of them for each label. An empty range gives a heading and no
// rows.
HtmlPeriods FromTable(const PeriodTable& t, Rows rows, char timeFormat) {
  HtmlPeriods p;
  p.heading = Heading(t.letter);
  p.timeLabel = t.timeLabel.empty() ? "Time:SECONDS" : t.timeLabel;
  // Without a label the heading says seconds, so the cells must be in seconds too, whatever the
  // time format is.
  const char unit = t.timeLabel.empty() ? 'S' : timeFormat;
  for (int r = rows.first; r <= rows.last; ++r) {
    p.labels.push_back(t.labels[static_cast<std::size_t>(r)]);
    std::int64_t total = 0;
    for (int c = 1; c < kPeriodColumns; ++c) {
      const std::size_t cell = t.Cell(r, c);
      // An unfilled cell still adds a 0, as a skipped one would shift the later values to the
      // wrong category.
      const std::int64_t s = t.filled[cell] ? t.seconds[cell] : 0;
      total += s;
      p.seconds.push_back(s);
      p.cells.push_back(t.filled[cell] ? ExportDataText(unit, s) : "");
    }
    p.totalTexts.push_back(ExportDataText(unit, total));
  }
  return p;
}

// The month table added up by quarter: exact, a quarter being three months.
PeriodTable QuartersOf(const PeriodTable& months,
                       const ReportSettings& settings, const CfgSlots& cfg) {
  // Works on a copy with only the summary letter changed, so the quarters are laid out from the
  // same settings as the run.
  ReportSettings quarterly = settings;
  quarterly.summaryLetter = 'Q';
  PeriodTable quarters;
  PreparePeriods(quarterly, cfg, quarters);
  for (int r = 1; r <= months.count; ++r) {
    const std::int32_t key = months.startKey + r - 1;  // yy * 12 + month
    // Builds the first day of the month as yymmdd. Taking 1 off first keeps December in its own
    // year: key 300 (24 * 12 + 12) gives 299 / 12 = 24 and 299 % 12 + 1 = 12, so 241201, where 300
    // / 12 would give year 25.
    const std::int32_t date =
        (key - 1) / 12 * 10000 + ((key - 1) % 12 + 1) * 100 + 1;
    const int q = PeriodRow(quarters, date);
    // Row 0 holds headings, not a period, so a month for which no quarter is found adds nothing.
    if (q == 0) continue;
    for (int c = 1; c < kPeriodColumns; ++c) {
      if (!months.filled[months.Cell(r, c)]) continue;
      quarters.seconds[quarters.Cell(q, c)] +=
          months.seconds[months.Cell(r, c)];
      quarters.filled[quarters.Cell(q, c)] = true;
    }
  }
  return quarters;
}

void AddPeriods(HtmlReport& h, const UsageRun& run, const CfgSlots& cfg) {
  const ReportSettings& settings = run.settings;
  const PeriodTable& own = run.periods;
  if (own.letter == 'T') {
    h.periodsNote =
        "SUMMARIES is Total: the whole range is one period, "
        "whose times are those per category above.";
    return;
  }
  Rows rows = FilledRows(own);
  if (rows.Count() == 0) {
    h.periodsNote = "No program ran in the range.";
    return;
  }
  h.periodsDrawn = true;
  // Quarters are drawn however many there are, because there is no coarser table to fall back on.
  if (rows.Count() <= kMostBars || own.letter == 'Q') {
    h.periods = FromTable(own, rows, settings.timeFormatLetter);
  } else {
    const PeriodTable& months = run.charts.months;
    Rows monthRows = FilledRows(months);
    // Months help only when the settings ask for weeks; a monthly table that is too long goes
    // straight to quarters, as do weeks whose months still exceed kMostBars.
    if (monthRows.Count() <= kMostBars && own.letter == 'W') {
      h.periods = FromTable(months, monthRows, settings.timeFormatLetter);
    } else {
      PeriodTable quarters = QuartersOf(months, settings, cfg);
      h.periods =
          FromTable(quarters, FilledRows(quarters), settings.timeFormatLetter);
    }
    // Set after FromTable, which returns a new HtmlPeriods and would overwrite an earlier note.
    // The count is that of the settings' own rows, from first to last filled, not of the bars
    // drawn.
    h.periods.note =
        "The " + std::to_string(rows.Count()) + " " + Unit(own.letter) +
        " periods of the settings are too many to draw: they "
        "are added up by " +
        (h.periods.heading == std::string("Monthly") ? "month" : "quarter") +
        " here (the same records' sums); the export file keeps "
        "the " +
        Unit(own.letter) + " periods.";
  }
  // Judged by the rows of the settings' own table, even when months or quarters are drawn; the
  // sentence follows the note above when there is one.
  if (rows.first > 1 || rows.last < own.count)
    h.periods.note += (h.periods.note.empty() ? "" : " ") +
                      std::string(
                          "Periods without any time at the start or "
                          "end of the range are left out.");
}

HtmlSwitchOn SwitchOnOf(const UsagePeriod& u) {
  HtmlSwitchOn s;
  AppendSwitchTime(s.on, u.onDate, u.onTime);
  AppendSwitchTime(s.off, u.offDate, u.offTime);
  s.onSecond = u.onTime;
  s.duration = u.duration;
  s.inUse = u.inUse;
  s.durationText = FormatHoursMinutes64(u.duration);
  s.inUseText = FormatHoursMinutes64(u.inUse);
  s.idleText = FormatHoursMinutes64(u.duration - u.inUse + 45);
  return s;
}

void AddUsage(HtmlReport& h, const UsageRun& run) {
  const SwitchOnState& usage = run.usage;
  if (usage.ended == 0) {
    h.timelineNote =
        "No switch-on period ended in the range (a period ends "
        "at the next switch-on record in the range).";
  } else if (usage.ended > static_cast<std::int64_t>(usage.kept.size())) {
    h.timelineNote = std::to_string(usage.ended) +
                     " switch-on periods ended in the range, too many to draw "
                     "one by one: the calendar below shows each day, and "
                     "TMXUSE.DAT (and the printed daily usage list, when the "
                     "settings make one) holds every period.";
  } else {
    h.timelineDrawn = true;
    for (const UsagePeriod& u : usage.kept)
      h.switchOns.push_back(SwitchOnOf(u));
  }
  const DayTable& days = run.charts.days;
  h.days.firstDate = days.firstDate;
  h.days.seconds = days.seconds;
  h.days.used = days.used;
  const auto first = std::find(days.used.begin(), days.used.end(), true);
  // With no used day there are no dates to compare, and calendarDrawn is left as it was.
  if (first == days.used.end()) return;
  const auto last = std::find(days.used.rbegin(), days.used.rend(), true);
  const std::int32_t from =
      DateAfter(days.firstDate, first - days.used.begin());
  // Turns the reverse iterator into a forward index: with 10 days and the last used one at index
  // 6, rend - last is 7, less 1 is 6.
  const std::int32_t to =
      DateAfter(days.firstDate, days.used.rend() - last - 1);
  // The calendar appears whenever the timeline does not, and beside it only when the used days
  // reach from one month into another.
  h.calendarDrawn = !h.timelineDrawn || MonthKey(from) != MonthKey(to);
}

}  // namespace

void PrepareHtml(UsageRun& run, const CfgSlots& cfg, bool on) {
  PrepareChartTables(run.settings, cfg, on, run.charts);
  // AddUsage compares the number of ended periods with those kept under this limit to decide
  // whether the timeline can be drawn.
  run.usage.keepLimit = on ? kTimelineRows : 0;
}

HtmlReport MakeHtmlReport(const UsageRun& run, const CfgSlots& cfg) {
  HtmlReport h;
  const ReportSettings& settings = run.settings;
  h.logName = settings.logName;
  h.range = FormatYmdAsMdy(settings.startText) + " to " +
            FormatYmdAsMdy(settings.endText);
  for (const SummaryLine& line : SummaryLines(settings, run.totals)) {
    if (!line.label.empty())
      h.summary.emplace_back(line.label, TrimmedRight(line.value));
  }
  for (int c = 0; c <= kCategories; ++c) {
    HtmlCategory k;
    k.number = c;
    // Category 0 collects time without a category and has no name slot in the configuration, so
    // its name is fixed here.
    k.name = c == 0 ? "* NO CATEGORY *" : cfg[CategoryNameSlot(c)];
    k.seconds = run.totals.categorySeconds[c];
    k.time = FormatHoursMinutes64(k.seconds);
    k.percent =
        TrimmedLeft(PercentText(k.seconds, run.totals.totalSeconds)) + "%";
    h.categories.push_back(k);
  }
  h.totalSeconds = run.totals.totalSeconds;
  AddPeriods(h, run, cfg);
  AddUsage(h, run);
  return h;
}

void WriteHtmlReport(const UsageRun& run, const CfgSlots& cfg,
                     const std::string& name, OutputGuard& guard,
                     mode_t newMode, const FileOps& ops) {
  // Asked before the report is built, so a refused name costs no work and leaves the file under it
  // untouched.
  if (RefuseOutput(guard, name, "HTML REPORT")) return;
  int error = 0;
  if (!ReplaceFile(name, HtmlReportText(MakeHtmlReport(run, cfg)), newMode, ops,
                   &error)) {
    ReportFailedOutput(guard, name, "HTML REPORT", error);
  }
}

}  // namespace tmx
