// The usage report as one self-contained HTML file: the summary, the time
// per category, the periods as stacked bars, the switch-on periods as a
// timeline and the time in use per day as a calendar, each chart with a
// table of the same numbers under it. No script, no link, nothing fetched:
// inline SVG and CSS only, and a content policy that forbids anything else.
// Every chart can be read without colour (patterns, lightness and labels).
//
// This only formats: the figures and their texts come from the report's
// scan, so they are the printout's and the export's. Texts from the log and
// the configuration are code page 437 and are written as escaped UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tmx {

// Category c (0 = no category) in the table order of the printout.
struct HtmlCategory {
  int number = 0;
  std::string name;  // "" for a category without a name
  std::int64_t seconds = 0;
  std::string time;     // HHHH:MM as printed
  std::string percent;  // as printed, with its "%"
};

// Periods as drawn: rows of category seconds, with the export's cell texts.
struct HtmlPeriods {
  std::string heading;    // what a bar is ("Weekly", "By month", ...)
  std::string note;       // why they differ from the export, if they do
  std::string timeLabel;  // the export's unit heading ("Time:SECONDS")
  std::vector<std::string> labels;      // one per period ("26 W 47")
  std::vector<std::int64_t> seconds;    // labels.size() x 21, category-major
  std::vector<std::string> cells;       // same shape: the export's texts
  std::vector<std::string> totalTexts;  // one per period, in the same unit
  std::int64_t At(std::size_t period, int category) const {
    return seconds[period * 21 + static_cast<std::size_t>(category)];
  }
};

// One line of the daily usage list.
struct HtmlSwitchOn {
  std::string on, off;        // "11/23/26 @ 07:25"
  std::int32_t onSecond = 0;  // of its day
  std::int64_t duration = 0;
  std::int64_t inUse = 0;
  std::string durationText, inUseText, idleText;  // as listed
};

// Seconds of program runs on each day, for the calendar.
struct HtmlDays {
  std::int32_t firstDate = 0;  // DateNumber of day 0
  std::vector<std::int64_t> seconds;
  std::vector<bool> used;  // a record of that day was in range
};

struct HtmlReport {
  std::string logName;  // code page 437
  std::string range;    // "11-23-26 to 12-20-26"
  std::vector<std::pair<std::string, std::string>> summary;  // as printed
  std::vector<HtmlCategory> categories;
  std::int64_t totalSeconds = 0;
  bool periodsDrawn = false;  // false for a Total range
  std::string periodsNote;    // said instead of the chart when not drawn
  HtmlPeriods periods;
  bool timelineDrawn = false;
  std::string timelineNote;
  std::vector<HtmlSwitchOn> switchOns;
  bool calendarDrawn = false;
  HtmlDays days;
};

// The whole file.
std::string HtmlReportText(const HtmlReport& report);

// Code page 437 text as UTF-8 with &, <, >, " and ' escaped.
std::string HtmlEscape(std::string_view cp437);

}  // namespace tmx
