// The inline SVG charts of the HTML report. Every length is whole units of
// the chart's own coordinates, computed with integer arithmetic from the
// figures: a bar's length is its seconds times the full length over the
// largest value, and a stacked bar's pieces are cut from running sums so
// they add up to the bar exactly. Every bar carries its figures (data-*
// attributes and a <title> tooltip), so what is drawn can be checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/html_report.h"

namespace tmx {

// The full length of a category bar and the height of a period bar.
inline constexpr std::int64_t kCategoryBarLength = 520;
inline constexpr std::int64_t kPeriodBarHeight = 280;
// The width of the 24 hours of a timeline row.
inline constexpr std::int64_t kTimelineWidth = 672;

// value * full / largest, 0 when largest is not above 0; negative values
// count as 0.
std::int64_t Scaled(std::int64_t value, std::int64_t full,
                    std::int64_t largest);

// The name a chart shows for a category ("CATEGORY 7 (NO NAME)" for one
// without a name), cut to `most` characters with an ellipsis; escaped.
std::string ShownName(const HtmlCategory& c, std::size_t most);

// Whether a category is drawn and listed: "no category", every named one,
// and an unnamed one that has time.
bool CategoryShown(const HtmlCategory& c);

// The fill patterns of the 21 categories (an SVG of no size that holds the
// definitions the charts refer to) and one fill reference.
std::string FillDefinitions();
std::string FillOf(int category);

std::string CategoryChart(const std::vector<HtmlCategory>& categories);
std::string PeriodChart(const HtmlPeriods& periods,
                        const std::vector<HtmlCategory>& categories);
std::string TimelineChart(const std::vector<HtmlSwitchOn>& switchOns);
std::string CalendarChart(const HtmlDays& days);

// The calendar's shade of a day: 0 a record but no program time, then
// under 1 hour, 1 to 3, 3 to 6, 6 hours and more.
int CalendarLevel(std::int64_t seconds);

// The months the calendar shows, one row each: from the month of the first
// day with a record to that of the last (rows 0 when there is none). A
// month is numbered years since 1900 times 12 plus its month, less 1.
struct CalendarSpan {
  std::int64_t firstMonth = 0;
  std::int64_t rows = 0;
};
CalendarSpan CalendarMonths(const HtmlDays& days);
// "Nov 2026".
std::string MonthName(std::int64_t month);
// Up to this many days with a record, each is drawn with its tooltip.
inline constexpr std::size_t kCalendarTitledDays = 400;

// A day of the calendar: DateNumber of firstDate plus `days` days.
std::int32_t DateAfter(std::int32_t firstDate, std::int64_t days);

}  // namespace tmx
