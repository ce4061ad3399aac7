#include "detail/detail_run.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "app/run_frame.h"
#include "detail/detail_report.h"
#include "detail/record_search.h"
#include "logdata/date_time.h"
#include "logdata/log_reader.h"
#include "output/report_output.h"
#include "app/report_settings.h"

namespace tmx {

namespace {

// A screen page holds this many record lines before the run waits.
constexpr int kPageLines = 18;

struct DetailBounds {
  std::string logName;
  std::string startText;  // DateNumber digits, as the heading shows them
  std::string endText;
  DateRange range;
};

// One listing's figures; each listing starts them afresh.
struct Listing {
  std::int64_t days = 0;
  std::int64_t elapsed = 0;  // seconds; 64 bits, as a huge log can overflow 32
  std::string lastDate;
  int pageLines = 0;
};

std::string_view Trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Characters from 1-based position p, at most n of them, fewer when short.
std::string_view Chars(std::string_view t, size_t p, size_t n) {
  return p <= t.size() ? t.substr(p - 1, n) : std::string_view{};
}

// The record in the columns of the heading: date 1-8, time 11-15, elapsed
// 18-25, command line from 28. `line` is reused so a record costs no
// allocation once it has grown.
void FormatRecord(const LogRecord& rec, const std::string& dateColumn,
                  std::string& line) {
  std::string_view t = rec.text;
  line.assign(dateColumn);
  line += "  ";
  line += Chars(t, 7, 2);
  line += ':';
  line += Chars(t, 9, 2);
  line += "  ";
  line += Chars(t, 11, 2);
  line += ':';
  line += Chars(t, 13, 2);
  line += ':';
  line += Chars(t, 15, 2);
  line += "  ";
  line += CommandText(rec);
}

void PauseOnScreen(App& app, Listing& listing) {
  if (!IsScreen(app.output)) return;
  AnyKeyPrompt(app.screen, 25, 1);
  ClearScreen(app.screen);
  listing.pageLines = 0;
}

void SendHeading(App& app, const DetailBounds& b, std::string_view search) {
  Screen& s = app.screen;
  ReportOutput& out = app.output;
  SendLine(s, out, "Looking for: " + std::string(search));
  SendLine(s, out, "   LOG FILE: " + b.logName);
  SendLine(s, out, " START DATE: " + FormatYmdAsMdy(b.startText));
  SendLine(s, out, "   END DATE: " + FormatYmdAsMdy(b.endText));
  SendLine(s, out, "");
  SendLine(s, out, "  DATE    TIME   ELAPSED   COMMAND LINE");
  SendLine(s, out, "--------  -----  --------  ------------------------");
}

// One listing for one search string; false when Esc ended the run.
bool ListRecords(App& app, const DetailBounds& b, std::string_view search,
                 LogReader& reader) {
  Screen& s = app.screen;
  Listing listing;
  SendHeading(app, b, search);
  reader.OpenLog(b.logName);
  std::string dateColumn(8, ' ');
  std::string line;
  while (!reader.LogAtEnd()) {
    const LogRecord rec = reader.ReadLogRecord();
    if (PollKey(s) == KeyEsc) {
      reader.CloseLog();
      return false;
    }
    // The search fails far more often than the date test.
    if (!RecordContains(rec.text, search) || !InRange(rec, b.range)) continue;
    if (rec.dateText != listing.lastDate) {
      ++listing.days;
      listing.lastDate.assign(rec.dateText);
      dateColumn = FormatYmdAsMdy(rec.dateText);
    } else {
      dateColumn.assign(8, ' ');
    }
    listing.elapsed += ElapsedSeconds(rec);
    FormatRecord(rec, dateColumn, line);
    SendLine(s, app.output, line);
    if (++listing.pageLines >= kPageLines) PauseOnScreen(app, listing);
  }
  SendLine(s, app.output, "");
  SendLine(s, app.output,
           "TOTAL NUMBER OF DAYS: " + std::to_string(listing.days) + " " +
               "  TOTAL ELAPSED TIME: " + FormatHoursMinutes64(listing.elapsed));
  SendLine(s, app.output, "");
  PauseOnScreen(app, listing);
  reader.CloseLog();
  return true;
}

// Every listing after the destination was chosen; returns at the end of the
// run, however it ended.
void RunListings(App& app, const DetailBounds& b) {
  Screen& s = app.screen;
  LogReader reader;
  if (!OpenLogForRun(s, reader, b.logName)) return;
  reader.CloseLog();
  ClearScreen(s);
  ConsolePrint(s, "PRINTING DETAIL...", true);
  PresentScreen(s);
  for (int k = 1; k <= kSearchStrings; ++k) {
    std::string_view search = Trimmed(app.cfg[SearchSlot(k)]);
    if (search.empty()) continue;
    if (!ListRecords(app, b, search, reader)) return;
  }
}

}  // namespace

void DetailRun(App& app) {
  RunToDestination(app, [&app](RunFrame&) {
    // The log and the date range are those of the usage report.
    const ReportSettings settings = TakeReportSettings(app.cfg);
    if (!settings.dateProblem.empty()) {
      ShowDateProblem(app.screen, settings);
      return;
    }
    DetailBounds b;
    b.logName = settings.logName;
    b.startText = settings.startText;
    b.endText = settings.endText;
    b.range = MakeDateRange(settings.startDay, settings.endDay);
    RunListings(app, b);
  });
}

}  // namespace tmx
