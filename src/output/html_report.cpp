/*
 * Builds the complete HTML page as one string from a filled HtmlReport. HtmlReportText writes the
 * head, the styles and the fill patterns once, then joins the sections, most of which pair a chart
 * from html_charts with a table. Sections that cannot be drawn shrink to a note or, for the
 * calendar, to nothing. Report text passes through HtmlEscape exactly once, which also converts it
 * from CP437 to the UTF-8 the page declares; the small builders here add no escaping of their own
 * unless they take raw text, as Note does.
 */
#include "output/html_report.h"

#include "logdata/cp437.h"
#include "logdata/date_time.h"
#include "output/html_charts.h"

namespace tmx {

namespace {

// Nothing may be fetched or run: the policy forbids every source but the
// inline styles and data: images, so even a mistake cannot call out.
constexpr const char* kHead =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
    "'none'; style-src 'unsafe-inline'; img-src data:\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, "
    "initial-scale=1\">\n"
    "<meta name=\"generator\" content=\"tmxreport\">\n";

// The timeline and calendar shapes carry only class names and get their colours here, so a class
// renamed in the charts must be renamed here as well. The category bars instead name their fill
// pattern in the markup.
constexpr const char* kStyle =
    "<style>\n"
    "body{font:15px/1.45 system-ui,sans-serif;color:#111;background:#fff;"
    "margin:0 auto;max-width:1000px;padding:1em}\n"
    "h1{font-size:1.6em;margin:.2em 0}\n"
    "h2{font-size:1.25em;margin:1.8em 0 .5em;border-bottom:1px solid #888}\n"
    "table{border-collapse:collapse;margin:.8em 0;"
    "font-variant-numeric:tabular-nums}\n"
    "caption{text-align:left;font-weight:bold;padding:.2em 0}\n"
    "th,td{border:1px solid #bbb;padding:2px 8px;text-align:left;"
    "vertical-align:top}\n"
    "thead th{background:#eee}\n"
    "td.n,th.n{text-align:right;white-space:nowrap}\n"
    "table.days td{text-align:right;font-size:.85em;padding:1px 3px}\n"
    ".wide{overflow-x:auto}\n"
    ".note{color:#333;font-style:italic}\n"
    "figure{margin:0}\n"
    "figcaption{color:#333;font-size:.9em}\n"
    "svg.chart{max-width:100%;height:auto;display:block}\n"
    "svg.defs{position:absolute;width:0;height:0;overflow:hidden}\n"
    "svg text{font-family:system-ui,sans-serif;font-size:12px;fill:#111}\n"
    "svg .tick{font-size:11px;fill:#444}\n"
    "svg .axis line{stroke:#ccc}\n"
    "svg .fill,svg .swatch{stroke:#333;stroke-width:.6}\n"
    "svg .piece{stroke:#fff;stroke-width:.4}\n"
    "svg .on{fill:#e2e2e2;stroke:#444;stroke-width:.8}\n"
    "svg .in-use{fill:#2b2b2b}\n"
    "svg .more{fill:#444}\n"
    "svg .day.none{fill:#fff;stroke:#ccc}\n"
    "svg .l0{fill:#f4f4f4;stroke:#888}\n"
    "svg .l1{fill:#c6dbef}\n"
    "svg .l2{fill:#6baed6}\n"
    "svg .l3{fill:#2171b5}\n"
    "svg .l4{fill:#08306b}\n"
    "@media print{body{max-width:none}section{break-inside:avoid-page}}\n"
    "</style>\n";

// Inserts the text unescaped, so callers escape it first; an empty class leaves the attribute out.
std::string Cell(const std::string& tag, const std::string& cls,
                 const std::string& text) {
  return "<" + tag + (cls.empty() ? "" : " class=\"" + cls + "\"") + ">" +
         text + "</" + tag + ">";
}

std::string SummarySection(const HtmlReport& r) {
  std::string out =
      "<section id=\"summary\">\n<h2>Summary</h2>\n"
      "<table class=\"summary\">\n";
  // Rows keep the order in which the report lists them; labels and values are both raw text.
  for (const auto& [label, value] : r.summary) {
    out += "<tr><th scope=\"row\">" + HtmlEscape(label) + "</th>" +
           Cell("td", "", HtmlEscape(value)) + "</tr>\n";
  }
  return out + "</table>\n</section>\n";
}

std::string CategorySection(const HtmlReport& r) {
  std::string out =
      "<section id=\"categories\">\n<h2>Time per category</h2>\n<figure>\n" +
      CategoryChart(r.categories) +
      "<figcaption>Each bar is a category's time, with its share of the "
      "total; the table below holds the same figures.</figcaption>\n"
      "</figure>\n<table class=\"categories\">\n<caption>Time per "
      "category</caption>\n<thead><tr><th scope=\"col\">CATEGORY</th>"
      "<th scope=\"col\" class=\"n\">ELAPSED</th><th scope=\"col\" "
      "class=\"n\">PERCENT</th></tr></thead>\n<tbody>\n";
  for (const HtmlCategory& c : r.categories) {
    // The same test as in CategoryChart, so each bar has its row and no row lacks a bar.
    if (!CategoryShown(c)) continue;
    // The full name stands here, while the chart cuts it to 34 characters.
    out += "<tr><th scope=\"row\">" + ShownName(c, std::string::npos) +
           "</th>" + Cell("td", "n", HtmlEscape(c.time)) +
           Cell("td", "n", HtmlEscape(c.percent)) + "</tr>\n";
  }
  // The total is the report's own figure and is not added up from the rows above.
  return out + "</tbody>\n<tfoot><tr><th scope=\"row\">TOTAL</th>" +
         Cell("td", "n", FormatHoursMinutes64(r.totalSeconds)) +
         Cell("td", "n", "") + "</tr></tfoot>\n</table>\n</section>\n";
}

std::string PeriodTable(const HtmlPeriods& p,
                        const std::vector<HtmlCategory>& categories) {
  std::vector<int> columns;
  // Picks the columns first: a category gets one when at least one period has a text for it, which
  // keeps empty columns out of the table.
  for (int c = 0; c < 21; ++c) {
    for (std::size_t i = 0; i < p.labels.size(); ++i) {
      // The cells lie in one flat list, 21 to a period: category 3 of period 2 is at 2 * 21 + 3 =
      // 45. The list must therefore hold 21 texts for each label, empty ones included.
      if (!p.cells[i * 21 + static_cast<std::size_t>(c)].empty()) {
        columns.push_back(c);
        // One text is enough; going on would add the same column again.
        break;
      }
    }
  }
  std::string out = "<div class=\"wide\"><table class=\"periods\">\n<caption>" +
                    HtmlEscape(p.heading) + " (" + HtmlEscape(p.timeLabel) +
                    ")</caption>\n<thead><tr><th scope=\"col\">PERIOD</th>";
  for (int c : columns)
    out +=
        "<th scope=\"col\" class=\"n\" data-category=\"" + std::to_string(c) +
        "\">" +
        ShownName(categories[static_cast<std::size_t>(c)], std::string::npos) +
        "</th>";
  out += "<th scope=\"col\" class=\"n\">TOTAL</th></tr></thead>\n<tbody>\n";
  for (std::size_t i = 0; i < p.labels.size(); ++i) {
    out += "<tr><th scope=\"row\">" + HtmlEscape(p.labels[i]) + "</th>";
    // Header and rows walk the same column list, so a category without time in this period still
    // gets its empty cell and the columns stay aligned.
    for (int c : columns)
      out += Cell("td", "n",
                  HtmlEscape(p.cells[i * 21 + static_cast<std::size_t>(c)]));
    out += Cell("td", "n", HtmlEscape(p.totalTexts[i])) + "</tr>\n";
  }
  return out + "</tbody>\n</table></div>\n";
}

// Takes raw text and escapes it itself, unlike Cell.
std::string Note(const std::string& text) {
  return "<p class=\"note\">" + HtmlEscape(text) + "</p>\n";
}

std::string PeriodSection(const HtmlReport& r) {
  std::string out = "<section id=\"periods\">\n<h2>Time per period</h2>\n";
  // Returns before r.periods is read, so only the note is needed when the chart is not drawn.
  if (!r.periodsDrawn) return out + Note(r.periodsNote) + "</section>\n";
  const HtmlPeriods& p = r.periods;
  // An optional remark shown above the chart, separate from periodsNote, which replaces the chart.
  if (!p.note.empty()) out += Note(p.note);
  out += "<figure>\n" + PeriodChart(p, r.categories) + "<figcaption>" +
         HtmlEscape(p.heading) +
         ": one bar a period, one fill a category, stacked in the order of "
         "the categories from the bottom; the table below holds the same "
         "figures.</figcaption>\n</figure>\n";
  return out + PeriodTable(p, r.categories) + "</section>\n";
}

std::string TimelineSection(const HtmlReport& r) {
  std::string out = "<section id=\"usage\">\n<h2>Switch-on periods</h2>\n";
  // As with the periods, the heading stays and the note explains why nothing follows.
  if (!r.timelineDrawn) return out + Note(r.timelineNote) + "</section>\n";
  out += "<figure>\n" + TimelineChart(r.switchOns) +
         "<figcaption>One row a switch-on period, from its switch-on to its "
         "last record; the dark part is the share of it that programs ran "
         "(their sum, not when they ran). A point at the end: the period runs "
         "on past midnight.</figcaption>\n</figure>\n"
         "<table class=\"usage\">\n<caption>Switch-on periods</caption>\n"
         "<thead><tr><th scope=\"col\">SWITCHED ON</th><th scope=\"col\">"
         "SWITCHED OFF</th><th scope=\"col\" class=\"n\">DURATION</th>"
         "<th scope=\"col\" class=\"n\">IN-USE</th><th scope=\"col\" "
         "class=\"n\">IDLE TIME</th></tr></thead>\n<tbody>\n";
  // The table prints the prepared texts, while the chart works from the seconds in the same
  // entries; both keep the order of the list.
  for (const HtmlSwitchOn& s : r.switchOns) {
    out += "<tr>" + Cell("td", "", HtmlEscape(s.on)) +
           Cell("td", "", HtmlEscape(s.off)) +
           Cell("td", "n", HtmlEscape(s.durationText)) +
           Cell("td", "n", HtmlEscape(s.inUseText)) +
           Cell("td", "n", HtmlEscape(s.idleText)) + "</tr>\n";
  }
  return out + "</tbody>\n</table>\n</section>\n";
}

// One row a month, one column a day, as the calendar is laid out; a day
// without a record is empty. The month's and the range's sums in seconds,
// so the last one is the total hours in use.
std::string DayTable(const HtmlDays& days, const CalendarSpan& span) {
  // A flat grid of 31 cells a month. Days that do not exist, such as 30 February, are never filled
  // and stay empty.
  std::vector<std::string> cells(static_cast<std::size_t>(span.rows) * 31);
  std::vector<std::int64_t> sums(static_cast<std::size_t>(span.rows), 0);
  std::int64_t total = 0;
  for (std::size_t i = 0; i < days.used.size(); ++i) {
    // Besides leaving the cell blank, this keeps the row in range: the span reaches from the first
    // to the last recorded day, while unrecorded days may lie outside it. The span must come from
    // CalendarMonths on the same days.
    if (!days.used[i]) continue;
    const std::int32_t date =
        DateAfter(days.firstDate, static_cast<std::int64_t>(i));
    // Numbers months as CalendarSpan does: 1240301 is month 1490, so with a first month of 1489 it
    // falls in row 1.
    const std::int64_t row = std::int64_t{date} / 10000 * 12 +
                             (date / 100) % 100 - 1 - span.firstMonth;
    // The day counts from 1 and the columns from 0: the 1st of the month in row 1 goes to cell 31.
    cells[static_cast<std::size_t>(row * 31 + date % 100 - 1)] =
        FormatHoursMinutes64(days.seconds[i]);
    sums[static_cast<std::size_t>(row)] += days.seconds[i];
    total += days.seconds[i];
  }
  std::string out =
      "<div class=\"wide\"><table class=\"days\">\n<caption>Time in use per "
      "day (HHHH:MM)</caption>\n<thead><tr><th scope=\"col\">MONTH</th>";
  for (int d = 1; d <= 31; ++d)
    out += "<th scope=\"col\" class=\"n\">" + std::to_string(d) + "</th>";
  out += "<th scope=\"col\" class=\"n\">TOTAL</th></tr></thead>\n<tbody>\n";
  for (std::int64_t r = 0; r < span.rows; ++r) {
    out += "<tr><th scope=\"row\">" + MonthName(span.firstMonth + r) + "</th>";
    // These cells hold only formatted times or nothing, so they need no escaping.
    for (int d = 0; d < 31; ++d)
      out += "<td>" + cells[static_cast<std::size_t>(r * 31 + d)] + "</td>";
    out += Cell("td", "n",
                FormatHoursMinutes64(sums[static_cast<std::size_t>(r)])) +
           "</tr>\n";
  }
  // The empty cell spans the 31 day columns, so that the total stands under the monthly totals.
  return out +
         "</tbody>\n<tfoot><tr><th scope=\"row\">TOTAL</th><td colspan=\"31\">"
         "</td>" +
         Cell("td", "n", FormatHoursMinutes64(total)) +
         "</tr></tfoot>\n</table></div>\n";
}

std::string CalendarSection(const HtmlReport& r) {
  // Unlike the period and timeline sections this one leaves no heading or note behind.
  if (!r.calendarDrawn) return "";
  const CalendarSpan span = CalendarMonths(r.days);
  // CalendarChart would return an empty string here, leaving a heading and a caption without a
  // picture.
  if (span.rows == 0) return "";
  // The table sits in a details element, which browsers show folded until the reader opens it.
  return "<section id=\"calendar\">\n<h2>Time in use per day</h2>\n<figure>\n" +
         CalendarChart(r.days) +
         "<figcaption>One square a day, one row a month; the darker, the "
         "longer programs ran that day. A blank square: no record that "
         "day.</figcaption>\n</figure>\n<details>\n<summary>The numbers: "
         "the time programs ran each day</summary>\n" +
         DayTable(r.days, span) + "</details>\n</section>\n";
}

}  // namespace

std::string HtmlEscape(std::string_view cp437) {
  std::string out;
  // Only a lower bound: entities and UTF-8 sequences make the result longer than the input.
  out.reserve(cp437.size());
  for (char ch : cp437) {
    // Covers both kinds of quotes too, so the result can stand in a quoted attribute such as
    // data-label as well as in text.
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      // Where char is signed, bytes from 128 up are negative; the cast brings them back to 128 to
      // 255 before the lookup.
      default: out += Cp437ToUtf8(static_cast<std::uint8_t>(ch));
    }
  }
  return out;
}

std::string HtmlReportText(const HtmlReport& r) {
  // Escaped once here and then used in both the title and the header.
  const std::string where = HtmlEscape(r.logName) + ", " + HtmlEscape(r.range);
  std::string out = kHead;
  out += "<title>Usage report: " + where + "</title>\n";
  out += kStyle;
  // The patterns come once, ahead of the charts: the fills refer to them by id, and an id may
  // occur only once in a page.
  out += "</head>\n<body>\n" + FillDefinitions();
  out += "<header>\n<h1>Usage report</h1>\n<p>" + where + "</p>\n</header>\n";
  out += "<main>\n" + SummarySection(r) + CategorySection(r) +
         PeriodSection(r) + TimelineSection(r) + CalendarSection(r) +
         "</main>\n";
  out +=
      "<footer><p class=\"note\">Made by tmxreport from the activity "
      "log; the printed report and the export file of the same run hold "
      "the same figures.</p></footer>\n</body>\n</html>\n";
  return out;
}

}  // namespace tmx
