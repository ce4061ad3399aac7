#include "detail/detail_run.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "app/run_frame.h"
#include "detail/detail_report.h"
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

// The first and the last character of `search` are compared at 16 places at
// once; only where both match is the rest compared. Records are short, so a
// general-purpose search spends more time setting up than searching.
bool Contains(std::string_view text, std::string_view search) {
  const size_t n = search.size();
  if (n > text.size()) return false;
  const char* t = text.data();
  const char* s = search.data();
  const size_t places = text.size() - n + 1;
  auto matchesAt = [&](size_t i) {
    return t[i] == s[0] && t[i + n - 1] == s[n - 1] && std::memcmp(t + i, s, n) == 0;
  };
#if defined(__SSE2__)
  if (places >= 16) {
    const __m128i first = _mm_set1_epi8(s[0]);
    const __m128i last = _mm_set1_epi8(s[n - 1]);
    auto anyAt = [&](size_t i) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + n - 1));
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
      for (; mask != 0; mask &= mask - 1) {
        if (std::memcmp(t + i + __builtin_ctz(mask), s, n) == 0) return true;
      }
      return false;
    };
    for (size_t i = 0; i + 16 <= places; i += 16) {
      if (anyAt(i)) return true;
    }
    // The last 16 places once more, overlapping, instead of a slow tail.
    return places % 16 != 0 && anyAt(places - 16);
  }
#endif
  for (size_t i = 0; i < places; ++i) {
    if (matchesAt(i)) return true;
  }
  return false;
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
    if (!Contains(rec.text, search) || !InRange(rec, b.range)) continue;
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
    DetailBounds b;
    b.logName = settings.logName;
    b.startText = settings.startText;
    b.endText = settings.endText;
    b.range = MakeDateRange(settings.startDay, settings.endDay);
    RunListings(app, b);
  });
}

}  // namespace tmx
