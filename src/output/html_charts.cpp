/*
 * Turns the report's figures into SVG markup: bars per category, stacked bars per period, a
 * timeline of switch-on periods and a calendar of days. The chart functions work out their layout
 * first, because the opening tag needs the height, then append elements to one string in painting
 * order. Lengths come from Scaled, so bars and axis lines of one chart round the same way.
 * Category fills are only references to the patterns that FillDefinitions writes, so its output
 * must stand in the same page. Nothing is kept between calls.
 */
#include "output/html_charts.h"

#include <algorithm>
#include <array>

#include "logdata/date_time.h"

namespace tmx {

namespace {

// Categories run from 0 to 20 and serve directly as indexes, so the vector given to PeriodChart
// must be in number order and reach every category that has time. The count also has to stay at
// seven patterns times three palette rows.
constexpr int kCategoryCount = 21;

std::string Num(std::int64_t v) { return std::to_string(v); }

// Twenty-one fills told apart three ways: seven patterns, three steps of
// lightness (so a grey print keeps them apart) and a hue.
constexpr std::array<std::array<const char*, 7>, 3> kPalette = {{
    {"#1f4e79", "#7b2d26", "#2e6b30", "#5b2a86", "#8a5a00", "#00606b",
     "#555555"},
    {"#4a90d9", "#d9534f", "#4fae4f", "#9b6fd1", "#e0982c", "#2bb3c0",
     "#9a9a9a"},
    {"#b3d4f2", "#f4b9b4", "#bfe4bf", "#dacbf2", "#f7dba6", "#ace6ec",
     "#dddddd"},
}};

// Draws on an 8 by 8 tile: kind 0 stays plain, 1 to 5 are stroked paths and 6 is a dot. The two
// diagonals carry short extra strokes across opposite corners, so that the lines join without
// notches where tiles meet.
std::string PatternMarks(int kind, const char* ink) {
  static constexpr std::array<const char*, 7> kPaths = {
      "",
      "M0 8L8 0M-2 2L2 -2M6 10L10 6",
      "M0 0L8 8M-2 6L2 10M6 -2L10 2",
      "M0 4H8",
      "M4 0V8",
      "M0 4H8M4 0V8",
      ""};
  if (kind == 6) {
    return std::string("<circle cx=\"4\" cy=\"4\" r=\"1.8\" fill=\"") + ink +
           "\"/>";
  }
  if (kind == 0) return "";
  return std::string("<path d=\"") + kPaths[kind] + "\" stroke=\"" + ink +
         "\" stroke-width=\"1.6\"/>";
}

// Browsers show this as the tooltip of the enclosing element. The text goes in as it is, so
// callers escape it first; escaping here would turn an already escaped "&amp;amp;" into visible
// garbage.
std::string Title(const std::string& text) {
  return "<title>" + text + "</title>";
}

std::string Rect(std::int64_t x, std::int64_t y, std::int64_t w,
                 std::int64_t h) {
  return "x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" width=\"" + Num(w) +
         "\" height=\"" + Num(h) + "\"";
}

// Here y is the baseline of the letters, not their top, which is why callers add 11 to 13 units to
// the top of a row. The text must already be escaped.
std::string Text(std::int64_t x, std::int64_t y, const std::string& cls,
                 const std::string& text, const char* anchor = "start") {
  return "<text class=\"" + cls + "\" x=\"" + Num(x) + "\" y=\"" + Num(y) +
         "\" text-anchor=\"" + anchor + "\">" + text + "</text>";
}

// Leaves the element open; the caller appends the closing tag. The label goes into a quoted
// attribute as well as the title, so it must hold no raw quotes or markup.
std::string SvgOpen(const std::string& cls, std::int64_t width,
                    std::int64_t height, const std::string& label) {
  return "<svg class=\"chart " + cls +
         "\" xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" viewBox=\"0 0 " +
         Num(width) + " " + Num(height) + "\" width=\"" + Num(width) +
         "\" height=\"" + Num(height) + "\" aria-label=\"" + label + "\">" +
         Title(label) + "\n";
}

std::string Swatch(std::int64_t x, std::int64_t y, const std::string& fill) {
  return "<rect class=\"swatch\" " + Rect(x, y, 14, 14) + " fill=\"" + fill +
         "\"/>";
}

// Hours on an axis: steps of 1, 2 or 5 times a power of ten, at most six.
std::int64_t HourStep(std::int64_t largestSeconds) {
  // Whole hours, rounded down; below six hours the first try already gives steps of one hour.
  const std::int64_t hours = largestSeconds / 3600;
  for (std::int64_t scale = 1;; scale *= 10) {
    for (std::int64_t m : {1, 2, 5}) {
      // A quotient of at most 5 means at most six lines, the one at zero included. With 20 hours,
      // steps of 1 and 2 give 20 and 10, and 5 gives 4, so the lines stand at 0, 5, 10, 15 and 20.
      if (hours / (m * scale) < 6) return m * scale * 3600;
    }
  }
}

// Negative cells count as 0, just as PeriodBar treats them; otherwise the total and the stacked
// pieces would disagree.
std::int64_t PeriodTotal(const HtmlPeriods& p, std::size_t period) {
  std::int64_t total = 0;
  for (int c = 0; c < kCategoryCount; ++c)
    total += std::max<std::int64_t>(0, p.At(period, c));
  return total;
}

}  // namespace

// Multiplies before dividing, so the fraction is lost only once, and rounds down: 1000 s of 3600
// on 520 units gives 144. A value no larger than the largest never gets more than the full length.
std::int64_t Scaled(std::int64_t value, std::int64_t full,
                    std::int64_t largest) {
  if (largest <= 0 || value <= 0) return 0;
  // Seconds stay far below 2^40 and lengths below 2^16: no overflow.
  return value * full / largest;
}

std::string ShownName(const HtmlCategory& c, std::size_t most) {
  std::string name = c.name;
  if (name.empty()) {
    name = "CATEGORY " + Num(c.number) + " (NO NAME)";
  }
  // The length is measured before escaping, so a cut cannot split an entity and each CP437 byte
  // counts as one character. Passing npos as the limit never cuts.
  if (name.size() <= most) return HtmlEscape(name);
  // One place is kept for the ellipsis: with a limit of 34, a longer name keeps 33 characters. The
  // ellipsis is already UTF-8 and is added after HtmlEscape, which would convert its three bytes
  // as separate CP437 characters.
  return HtmlEscape(name.substr(0, most - 1)) + "\xE2\x80\xA6";
}

// The category chart and the table under it both ask this, which keeps their rows the same.
bool CategoryShown(const HtmlCategory& c) {
  return c.number == 0 || !c.name.empty() || c.seconds != 0;
}

// The id must match the one FillDefinitions writes, and only 0 to 20 are defined there.
std::string FillOf(int category) { return "url(#fill-" + Num(category) + ")"; }

std::string FillDefinitions() {
  std::string out =
      "<svg class=\"defs\" xmlns=\"http://www.w3.org/2000/svg\" width=\"0\" "
      "height=\"0\" aria-hidden=\"true\"><defs>\n";
  for (int c = 0; c < kCategoryCount; ++c) {
    // The quotient by 7 chooses the lightness and the remainder the pattern, so no two categories
    // share both.
    const int tier = c / 7;
    // Shifting the hue by two places a tier gives categories with the same pattern different hues:
    // 1, 8 and 15 share pattern 1 but take palette places 1, 3 and 5.
    const char* colour = kPalette[tier][(c + 2 * tier) % 7];
    // White marks show on the dark tier, black ones on the two lighter tiers.
    const char* ink = tier == 0 ? "#ffffff" : "#000000";
    out += "<pattern id=\"fill-" + Num(c) +
           "\" patternUnits=\"userSpaceOnUse\" width=\"8\" height=\"8\">"
           "<rect width=\"8\" height=\"8\" fill=\"" +
           colour + "\"/>" + PatternMarks(c % 7, ink) + "</pattern>\n";
  }
  return out + "</defs></svg>\n";
}

std::string CategoryChart(const std::vector<HtmlCategory>& categories) {
  constexpr std::int64_t kLeft = 260, kPitch = 24, kBar = 16, kTop = 8;
  std::int64_t largest = 0;
  std::int64_t rows = 0;
  // A first pass, since both the scale and the height must be known before anything is drawn. Two
  // shown rows make a chart 8 * 2 + 2 * 24 = 64 units high.
  for (const HtmlCategory& c : categories) {
    if (!CategoryShown(c)) continue;
    largest = std::max(largest, c.seconds);
    ++rows;
  }
  std::string out = SvgOpen("categories", 960, kTop * 2 + rows * kPitch,
                            "Bar chart: the time per category");
  std::int64_t y = kTop;
  for (const HtmlCategory& c : categories) {
    // Must skip the same categories as the first pass, or rows would run past the counted height.
    if (!CategoryShown(c)) continue;
    // When no category has time, largest is 0 and each width comes out as 0; the rows still show
    // their names and figures.
    const std::int64_t w = Scaled(c.seconds, kCategoryBarLength, largest);
    const std::string name = ShownName(c, 34);
    out += "<g class=\"bar\" data-category=\"" + Num(c.number) +
           "\" data-seconds=\"" + Num(c.seconds) + "\">" +
           Title(ShownName(c, std::string::npos) + ": " + HtmlEscape(c.time) +
                 ", " + HtmlEscape(c.percent));
    out += Text(kLeft - 10, y + 13, "label", name, "end");
    out += "<rect class=\"fill\" " + Rect(kLeft, y, w, kBar) + " fill=\"" +
           FillOf(c.number) + "\"/>";
    // The longest bar ends at 260 + 520 = 780, which leaves the rest of the 960 units for this
    // text.
    out += Text(kLeft + w + 6, y + 13, "value",
                HtmlEscape(c.time + "  " + c.percent));
    out += "</g>\n";
    y += kPitch;
  }
  return out + "</svg>\n";
}

namespace {

constexpr std::int64_t kPlotLeft = 80, kPlotTop = 16;

// SVG's y grows downwards, so heights are subtracted from the base line. With a largest total of
// 10 hours the step is 2 hours, and the 4 hour line lies 112 units up, at y = 16 + 280 - 112 =
// 184. Without any time the group stays empty.
std::string PeriodAxis(std::int64_t largest, std::int64_t width) {
  std::string out = "<g class=\"axis\">";
  if (largest > 0) {
    const std::int64_t step = HourStep(largest);
    for (std::int64_t t = 0; t <= largest; t += step) {
      const std::int64_t y =
          kPlotTop + kPeriodBarHeight - Scaled(t, kPeriodBarHeight, largest);
      out += "<line x1=\"" + Num(kPlotLeft) + "\" x2=\"" +
             Num(kPlotLeft + width) + "\" y1=\"" + Num(y) + "\" y2=\"" +
             Num(y) + "\"/>";
      out += Text(kPlotLeft - 6, y + 4, "tick", Num(t / 3600) + " h", "end");
    }
  }
  return out + "</g>\n";
}

// Each piece has its own tooltip while the bars are few enough to point at.
constexpr std::int64_t kTitledBars = 60;

std::string PeriodBar(const HtmlPeriods& p, std::size_t i, std::int64_t x,
                      std::int64_t barWidth, std::int64_t largest,
                      const std::vector<HtmlCategory>& categories) {
  // Depends on the number of periods in the whole chart, so all of its bars are treated alike; the
  // bar as a whole has a tooltip either way.
  const bool titled = static_cast<std::int64_t>(p.labels.size()) <= kTitledBars;
  const std::int64_t total = PeriodTotal(p, i);
  const std::string label = HtmlEscape(p.labels[i]);
  std::string out = "<g class=\"period\" data-label=\"" + label +
                    "\" data-seconds=\"" + Num(total) + "\" data-height=\"" +
                    Num(Scaled(total, kPeriodBarHeight, largest)) + "\">" +
                    Title(label + ": " + FormatHoursMinutes64(total));
  // The base line on which the pieces are stacked, the lowest category number first.
  const std::int64_t base = kPlotTop + kPeriodBarHeight;
  std::int64_t sum = 0, below = 0;
  for (int c = 0; c < kCategoryCount; ++c) {
    const std::int64_t s = std::max<std::int64_t>(0, p.At(i, c));
    if (s == 0) continue;
    sum += s;
    // Rounding the running sum keeps the stack exact. Three pieces of 1000 s in a largest total of
    // 3000 s reach 93, 186 and 280, so they are 93, 93 and 94 high; rounded one by one they would
    // add up to only 279.
    const std::int64_t top = Scaled(sum, kPeriodBarHeight, largest);
    out += "<rect class=\"piece\" data-category=\"" + Num(c) +
           "\" data-seconds=\"" + Num(s) + "\" " +
           Rect(x, base - top, barWidth, top - below) + " fill=\"" + FillOf(c) +
           "\"" +
           (titled ? ">" +
                         Title(label + ", " + ShownName(categories[c], 40) +
                               ": " + FormatHoursMinutes64(s)) +
                         "</rect>"
                   : "/>");
    // The next piece starts where this one ended. The last top equals the data-height written
    // above, as sum has then reached total.
    below = top;
  }
  return out + "</g>\n";
}

// The categories that have time in any period, four to a row.
std::string PeriodLegend(const HtmlPeriods& p,
                         const std::vector<HtmlCategory>& categories,
                         std::int64_t top, std::int64_t& rows) {
  // Sets rows for the caller, which needs it to work out the chart's height.
  std::string out = "<g class=\"legend\">";
  int n = 0;
  for (int c = 0; c < kCategoryCount; ++c) {
    bool any = false;
    // Stops at the first period with time. Only values above 0 count, so the legend lists just the
    // categories for which PeriodBar draws pieces.
    for (std::size_t i = 0; i < p.labels.size() && !any; ++i)
      any = p.At(i, c) > 0;
    if (!any) continue;
    // Counts the listed items, not the category numbers, so no gaps appear: the sixth item (n = 5)
    // goes to x = 250 on the second row.
    const std::int64_t x = 10 + (n % 4) * 240, y = top + (n / 4) * 22;
    out += "<g class=\"legend-item\" data-category=\"" + Num(c) + "\">" +
           Swatch(x, y, FillOf(c)) +
           Text(x + 20, y + 12, "label", ShownName(categories[c], 28)) + "</g>";
    ++n;
  }
  // Rounds up: five items need two rows, none need none.
  rows = (n + 3) / 4;
  return out + "</g>\n";
}

}  // namespace

std::string PeriodChart(const HtmlPeriods& p,
                        const std::vector<HtmlCategory>& categories) {
  const std::int64_t n = static_cast<std::int64_t>(p.labels.size());
  // Shares 840 units among the periods within limits: 12 periods would get 70 each and are held to
  // 64, 100 get 8, and 1000 get the least, 2. The inner max avoids a division by zero when there
  // are no periods.
  const std::int64_t pitch =
      std::clamp<std::int64_t>(840 / std::max<std::int64_t>(n, 1), 2, 64);
  // A quarter of the pitch stays free as a gap; at a pitch of 2 the bar is 1 wide.
  const std::int64_t barWidth = std::max<std::int64_t>(1, pitch * 3 / 4);
  const std::int64_t plotWidth = n * pitch;
  std::int64_t largest = 0;
  // One scale for all bars, found before the first is drawn.
  for (std::size_t i = 0; i < p.labels.size(); ++i)
    largest = std::max(largest, PeriodTotal(p, i));
  std::string bars, labels;
  // Labels need about 14 units each, so this is 14 / pitch rounded up: at a pitch of 8 every
  // second period is labelled, at 2 every seventh.
  const std::int64_t every =
      std::max<std::int64_t>(1, (14 + pitch - 1) / pitch);
  const std::int64_t labelY = kPlotTop + kPeriodBarHeight + 14;
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t x = kPlotLeft + i * pitch;
    bars += PeriodBar(p, static_cast<std::size_t>(i), x, barWidth, largest,
                      categories);
    if (i % every != 0) continue;
    // The label ends at this point and is turned about it, so it hangs down to the left of its
    // bar.
    const std::int64_t cx = x + barWidth / 2 + 4;
    labels += "<text class=\"period-label\" x=\"" + Num(cx) + "\" y=\"" +
              Num(labelY) + "\" text-anchor=\"end\" transform=\"rotate(-60 " +
              Num(cx) + " " + Num(labelY) + ")\">" +
              HtmlEscape(p.labels[static_cast<std::size_t>(i)]) + "</text>";
  }
  std::int64_t legendRows = 0;
  const std::int64_t legendTop = labelY + 60;
  // Has to run before SvgOpen, which needs legendRows for the height.
  std::string legend = PeriodLegend(p, categories, legendTop, legendRows);
  // Many periods widen the chart instead of being squeezed: 1000 at a pitch of 2 give 80 + 2000 +
  // 24 = 2104 units.
  const std::int64_t width =
      std::max<std::int64_t>(960, kPlotLeft + plotWidth + 24);
  std::string out = SvgOpen("periods", width, legendTop + legendRows * 22 + 8,
                            "Stacked bar chart: the time per category in each "
                            "period");
  // The axis goes first because later elements are painted over earlier ones: the bars cover its
  // lines.
  out += PeriodAxis(largest, plotWidth);
  out += bars;
  out += "<g class=\"labels\">" + labels + "</g>\n";
  return out + legend + "</svg>\n";
}

std::string TimelineChart(const std::vector<HtmlSwitchOn>& rows) {
  constexpr std::int64_t kLeft = 90, kTop = 24, kPitch = 20, kBar = 14;
  const std::int64_t n = static_cast<std::int64_t>(rows.size());
  const std::int64_t legendY = kTop + n * kPitch + 10;
  std::string out = SvgOpen("timeline", 960, legendY + 24,
                            "Timeline: each switch-on period on the hours of "
                            "its day, the share programs ran shaded dark");
  out += "<g class=\"axis\">";
  for (int h = 0; h <= 24; h += 3) {
    // An hour is 672 / 24 = 28 units, so the lines fall on whole units without rounding.
    const std::int64_t x = kLeft + h * kTimelineWidth / 24;
    out += "<line x1=\"" + Num(x) + "\" x2=\"" + Num(x) + "\" y1=\"" +
           Num(kTop - 4) + "\" y2=\"" + Num(kTop + n * kPitch) + "\"/>";
    out += Text(x, kTop - 8, "tick", (h < 10 ? "0" : "") + Num(h) + ":00",
                "middle");
  }
  out += "</g>\n";
  std::int64_t y = kTop;
  for (const HtmlSwitchOn& r : rows) {
    // The row covers one day only, so the start is held within it and the end is cut at midnight;
    // a negative duration counts as none.
    const std::int64_t on = std::clamp<std::int64_t>(r.onSecond, 0, 86400);
    const std::int64_t end = std::min<std::int64_t>(
        86400, on + std::max<std::int64_t>(0, r.duration));
    const std::int64_t x = kLeft + Scaled(on, kTimelineWidth, 86400);
    // The width is the difference of two scaled positions, so the bar's end lies where the axis
    // puts that time. On at 22:00 for four hours: x = 90 + 616 = 706 and w = 762 - 706 = 56, the
    // two hours before midnight.
    const std::int64_t w = kLeft + Scaled(end, kTimelineWidth, 86400) - x;
    // A share of the drawn width, not a time of day: one hour in use out of four fills 14 of 56
    // units, even when the bar is cut at midnight. The min keeps the dark part inside the bar, and
    // the test avoids dividing by a zero duration.
    const std::int64_t used =
        r.duration > 0 ? Scaled(std::min(r.inUse, r.duration), w, r.duration)
                       : 0;
    // Takes the part before the first space; without a space, find gives npos and the whole text
    // is used.
    const std::string day = HtmlEscape(r.on.substr(0, r.on.find(' ')));
    out += "<g class=\"switch-on\" data-duration=\"" + Num(r.duration) +
           "\" data-in-use=\"" + Num(r.inUse) + "\" data-width=\"" + Num(w) +
           "\" data-in-use-width=\"" + Num(used) + "\">" +
           Title(HtmlEscape(r.on) + " to " + HtmlEscape(r.off) + ": on " +
                 HtmlEscape(r.durationText + ", in use " + r.inUseText));
    out += Text(kLeft - 8, y + 11, "label", day, "end");
    out += "<rect class=\"on\" " + Rect(x, y, w, kBar) + "/>";
    out += "<rect class=\"in-use\" " + Rect(x, y, used, kBar) + "/>";
    // Uses the uncut duration, since end never passes 86400. A period that stops exactly at
    // midnight gets no point.
    if (on + r.duration > 86400)  // runs on past midnight
      out += "<path class=\"more\" d=\"M" + Num(x + w) + " " + Num(y) + "l6 " +
             Num(kBar / 2) + "l-6 " + Num(kBar / 2) + "z\"/>";
    out += Text(kLeft + kTimelineWidth + 14, y + 11, "value",
                HtmlEscape(r.durationText + " on, " + r.inUseText + " in use"));
    out += "</g>\n";
    y += kPitch;
  }
  out += "<g class=\"legend\"><rect class=\"on\" " +
         Rect(kLeft, legendY, 14, 14) + "/>" +
         Text(kLeft + 20, legendY + 12, "label", "switched on") +
         "<rect class=\"in-use\" " + Rect(kLeft + 140, legendY, 14, 14) + "/>" +
         Text(kLeft + 160, legendY + 12, "label",
              "share of it with programs running") +
         "</g>\n";
  return out + "</svg>\n";
}

namespace {

// Days since 1 March of year 0 and back (the proleptic Gregorian calendar,
// as the log's day numbers count).
std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
  // January and February count as the end of the year before, which puts the leap day last and
  // leaves the other months at fixed offsets.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are shifted first to round down.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // The fraction gives the days before a month counted from March: for April, (153 * 1 + 2) / 5 =
  // 31.
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years always have 146097 days. 1 March 2024 becomes 5 * 146097 + 8766 = 739251.
  return era * 146097 + doe;
}

std::int32_t DateFromDays(std::int64_t z) {
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing, so a leap year's last day stays in its year: day 1460
  // gives 1459 / 365 = 3, where a plain division would give 4.
  const std::int64_t yoe =
      (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  // Months 10 and 11 of the March-based year are January and February, and the next line moves
  // them into the following calendar year.
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = yoe + era * 400 + (m <= 2);
  // The date form used here holds years since 1900, then month and day in two digits each: 1 March
  // 2024 is 1240301.
  return static_cast<std::int32_t>((y - 1900) * 10000 + m * 100 + d);
}

// Makes months consecutive across years, so differences count rows: 1240301 gives 124 * 12 + 3 - 1
// = 1490.
std::int64_t MonthIndex(std::int32_t date) {
  return std::int64_t{date} / 10000 * 12 + (date / 100) % 100 - 1;
}

constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr",
                                                 "May", "Jun", "Jul", "Aug",
                                                 "Sep", "Oct", "Nov", "Dec"};

// Indexed by CalendarLevel's result; a change to its limits must be made here too.
constexpr std::array<const char*, 5> kLevelNames = {
    "no program time", "under 1 hour", "1 to 3 hours", "3 to 6 hours",
    "6 hours or more"};

// Uses the same classes as CalendarCells, so the style sheet colours the legend and the squares
// alike.
std::string CalendarLegend(std::int64_t y) {
  std::string out = "<g class=\"legend\"><rect class=\"day none\" " +
                    Rect(80, y, 13, 13) + "/>" +
                    Text(98, y + 11, "label", "no record");
  for (int level = 0; level < 5; ++level) {
    const std::int64_t x = 190 + level * 150;
    out += "<rect class=\"day l" + Num(level) + "\" " + Rect(x, y, 13, 13) +
           "/>" + Text(x + 18, y + 11, "label", kLevelNames[level]);
  }
  return out + "</g>\n";
}

}  // namespace

// A limit itself belongs to the higher level: 3599 s is level 1 and 3600 s is level 2.
int CalendarLevel(std::int64_t seconds) {
  if (seconds <= 0) return 0;
  if (seconds < 3600) return 1;
  if (seconds < 3 * 3600) return 2;
  if (seconds < 6 * 3600) return 3;
  return 4;
}

// Goes through a plain day count, so month ends and leap years come out right: 1240228 plus 2 days
// is 1240301.
std::int32_t DateAfter(std::int32_t firstDate, std::int64_t days) {
  const std::int64_t y = 1900 + std::int64_t{firstDate} / 10000;
  return DateFromDays(
      DaysFromCivil(y, (firstDate / 100) % 100, firstDate % 100) + days);
}

CalendarSpan CalendarMonths(const HtmlDays& days) {
  const std::size_t n = days.used.size();
  // Trims days without a record from both ends; last ends up one past the last recorded day.
  std::size_t first = 0, last = n;
  while (first < n && !days.used[first]) ++first;
  while (last > first && !days.used[last - 1]) --last;
  CalendarSpan span;
  if (first == last) return span;
  span.firstMonth =
      MonthIndex(DateAfter(days.firstDate, static_cast<std::int64_t>(first)));
  // Both end months count, hence the 1: November 2023 (1486) to February 2024 (1489) makes 4 rows.
  span.rows = MonthIndex(DateAfter(days.firstDate,
                                   static_cast<std::int64_t>(last - 1))) -
              span.firstMonth + 1;
  return span;
}

// The inverse of MonthIndex: 1490 gives "Mar 2024". The index must not be negative, as the
// remainder picks an array element.
std::string MonthName(std::int64_t index) {
  return std::string(kMonths[static_cast<std::size_t>(index % 12)]) + " " +
         Num(1900 + index / 12);
}

namespace {

// A cell of 13 in a pitch of 16 leaves a gap of 3 between squares.
constexpr std::int64_t kCalLeft = 80, kCalTop = 20, kCalPitch = 16,
                       kCalCell = 13;

std::string CalendarAxis(const CalendarSpan& span) {
  std::string out = "<g class=\"axis\">";
  // Columns are days of the month, not weekdays; only 1 and the multiples of 5 are numbered.
  for (int d = 1; d <= 31; ++d) {
    if (d == 1 || d % 5 == 0)
      out += Text(kCalLeft + (d - 1) * kCalPitch + kCalCell / 2, kCalTop - 6,
                  "tick", Num(d), "middle");
  }
  for (std::int64_t r = 0; r < span.rows; ++r)
    out += Text(kCalLeft - 8, kCalTop + r * kCalPitch + 11, "label",
                MonthName(span.firstMonth + r), "end");
  return out + "</g>\n";
}

// Few days: a square each with its date and time as a tooltip. Many: one
// path a shade, so twenty years stay small (the table holds every day).
std::string CalendarCells(const HtmlDays& days, const CalendarSpan& span) {
  const std::size_t n = days.used.size();
  // Counts recorded days only, so a long range with few records still gets tooltips.
  const bool titled =
      static_cast<std::size_t>(std::count(days.used.begin(), days.used.end(),
                                          true)) <= kCalendarTitledDays;
  std::array<std::string, 6> paths;  // no record, then the five shades
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t date =
        DateAfter(days.firstDate, static_cast<std::int64_t>(i));
    const std::int64_t row = MonthIndex(date) - span.firstMonth;
    // Drops whole months before the first or after the last record. Empty days inside the shown
    // months stay and are drawn as "no record".
    if (row < 0 || row >= span.rows) continue;
    const std::int64_t x = kCalLeft + (date % 100 - 1) * kCalPitch;
    const std::int64_t y = kCalTop + row * kCalPitch;
    // Shade 0 is kept for no record, so a recorded day without program time (level 0) becomes
    // shade 1.
    const int shade = days.used[i] ? 1 + CalendarLevel(days.seconds[i]) : 0;
    // Days without a record have no figure to show and go into the shared path even when the
    // others are titled.
    if (!titled || !days.used[i]) {
      // Draws one closed square relative to its corner; the 13 in the path must stay equal to
      // kCalCell.
      paths[static_cast<std::size_t>(shade)] +=
          "M" + Num(x) + " " + Num(y) + "h13v13h-13z";
      continue;
    }
    out += "<rect class=\"day l" + Num(shade - 1) + "\" " +
           Rect(x, y, kCalCell, kCalCell) + ">" +
           Title(FormatYmdAsSlashMdy(DateNumberToYmd(date)) + ": " +
                 FormatHoursMinutes64(days.seconds[i])) +
           "</rect>\n";
  }
  // Writes one element for each shade in use. Shade k has class l(k - 1), the same class a titled
  // square of that shade gets.
  for (std::size_t k = 0; k < paths.size(); ++k) {
    if (paths[k].empty()) continue;
    out += std::string("<path class=\"day ") +
           (k == 0 ? "none" : "l" + Num(static_cast<std::int64_t>(k) - 1)) +
           "\" d=\"" + paths[k] + "\"/>\n";
  }
  return out;
}

}  // namespace

std::string CalendarChart(const HtmlDays& days) {
  const CalendarSpan span = CalendarMonths(days);
  // No recorded day gives no SVG at all rather than an empty frame.
  if (span.rows == 0) return "";
  std::string out =
      SvgOpen("calendar", 960, kCalTop + span.rows * kCalPitch + 34,
              "Calendar: the time programs ran on each day, darker for more");
  out += CalendarAxis(span) + CalendarCells(days, span);
  return out + CalendarLegend(kCalTop + span.rows * kCalPitch + 12) +
         "</svg>\n";
}

}  // namespace tmx
