// The HTML report's charts over random figures: every bar's length is its
// seconds over the largest, every stacked bar's pieces add up to the bar,
// lie on one another and carry the period's seconds, and every text from the
// log or the configuration is escaped, never markup.
#include "output/html_report.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "logdata/date_time.h"
#include "output/html_charts.h"
#include "support/test_support.h"

namespace tmx {
namespace {

using test::Rng;

// The attributes of every element whose opening tag starts with `open`.
std::vector<std::map<std::string, std::string>> Elements(
    const std::string& html, const std::string& open) {
  std::vector<std::map<std::string, std::string>> found;
  // Values are read up to the next double quote and names only as lower-case letters and hyphens,
  // so an attribute such as x1 would not be collected.
  static const std::regex kAttribute(R"re(([a-z-]+)="([^"]*)")re");
  // Matches are returned in document order, which lets the tests compare positions. Since `open`
  // is a bare prefix, "<rect class=\"day l" finds day l0 to day l4 alike.
  for (std::size_t at = html.find(open); at != std::string::npos;
       at = html.find(open, at + 1)) {
    const std::string tag = html.substr(at, html.find('>', at) - at);
    std::map<std::string, std::string> attributes;
    for (std::sregex_iterator i(tag.begin(), tag.end(), kAttribute), end;
         i != end; ++i)
      attributes[(*i)[1]] = (*i)[2];
    found.push_back(attributes);
  }
  return found;
}

// A missing attribute throws from at() and a non-numeric one from stoll(), so neither can pass for
// a zero.
long long Number(const std::map<std::string, std::string>& e,
                 const std::string& key) {
  return std::stoll(e.at(key));
}

// Category totals and period seconds are drawn independently, so they do not add up to one
// another; a test must take its expected values from the one its chart draws.
HtmlReport RandomReport(Rng& rng) {
  HtmlReport r;
  const int named = 1 + rng.Below(20);
  const bool big = rng.Below(4) == 0;  // long runs, up to decades of hours
  for (int c = 0; c <= 20; ++c) {
    HtmlCategory k;
    k.number = c;
    k.name = c == 0 ? "* NO CATEGORY *"
                    : (c <= named ? "CAT" + std::to_string(c) : "");
    // Seconds are drawn without regard to the name, so named categories without time and unnamed
    // ones with time both occur. The larger bound still fits a signed 32-bit integer.
    k.seconds = rng.Below(3) == 0 ? 0 : rng.Below(big ? 2000000000 : 90000);
    k.time = FormatHoursMinutes64(k.seconds);
    k.percent = "0%";
    r.totalSeconds += k.seconds;
    r.categories.push_back(k);
  }
  r.periodsDrawn = true;
  const int periods = 1 + rng.Below(rng.Below(3) == 0 ? 400 : 30);
  for (int p = 0; p < periods; ++p) {
    r.periods.labels.push_back("91 W" + std::to_string(p + 1));
    std::int64_t total = 0;
    // All 21 categories of one period are pushed before the next period, so category c of period p
    // lies at index p * 21 + c. Keep the two loops nested this way.
    for (int c = 0; c <= 20; ++c) {
      const std::int64_t s =
          rng.Below(4) == 0 ? rng.Below(big ? 50000000 : 40000) : 0;
      total += s;
      r.periods.seconds.push_back(s);
      r.periods.cells.push_back(s ? std::to_string(s) : "");
    }
    r.periods.totalTexts.push_back(std::to_string(total));
  }
  return r;
}

TEST(HtmlCharts, CategoryBarsAreProportionalToTheirTotals) {
  Rng rng{0x9E3779B97F4A7C15ull};
  for (int trial = 0; trial < 300; ++trial) {
    const HtmlReport r = RandomReport(rng);
    const std::string svg = CategoryChart(r.categories);
    const auto bars = Elements(svg, "<g class=\"bar\"");
    const auto fills = Elements(svg, "<rect class=\"fill\"");
    // Bars and fills are paired by index below, so their counts must agree first.
    ASSERT_EQ(bars.size(), fills.size());
    long long largest = 0;
    int shown = 0;
    for (const HtmlCategory& c : r.categories) {
      if (!CategoryShown(c)) continue;
      ++shown;
      largest = std::max<long long>(largest, c.seconds);
    }
    ASSERT_EQ(static_cast<int>(bars.size()), shown);
    for (std::size_t i = 0; i < bars.size(); ++i) {
      const long long s = Number(bars[i], "data-seconds");
      const long long w = Number(fills[i], "width");
      // w is s / largest of the full length, to the unit below.
      if (largest == 0) {
        // With no time at all there is no ratio to check, and the strict bound below would fail as
        // 1 * 0 > 0.
        EXPECT_EQ(w, 0);
        continue;
      }
      // The two bounds pin w to the rounded-down quotient without dividing here. For a length of
      // 100, s = 1 and largest = 3, w must be 33: 99 <= 100, while 34 * 3 = 102 > 100.
      EXPECT_LE(w * largest, s * kCategoryBarLength) << trial;
      EXPECT_GT((w + 1) * largest, s * kCategoryBarLength) << trial;
      if (s == largest) {
        EXPECT_EQ(w, kCategoryBarLength);
      }
      // Bars share one left edge, so their widths can be compared by eye.
      EXPECT_EQ(Number(fills[i], "x"), 260);
    }
  }
}

TEST(HtmlCharts, StackedBarsAddUpToThePeriodTotals) {
  Rng rng{0xC0FFEE1234567ull};
  for (int trial = 0; trial < 200; ++trial) {
    const HtmlReport r = RandomReport(rng);
    const std::string svg = PeriodChart(r.periods, r.categories);
    long long largest = 0;
    for (std::size_t p = 0; p < r.periods.labels.size(); ++p) {
      long long total = 0;
      for (int c = 0; c <= 20; ++c) total += r.periods.At(p, c);
      // The tallest period sets the scale for the whole chart, so this maximum has to be complete
      // before any group is checked.
      largest = std::max(largest, total);
    }
    // One group a period, in order; its pieces follow it.
    std::size_t at = 0;
    for (std::size_t p = 0; p < r.periods.labels.size(); ++p) {
      // The search resumes where the previous group ended, so a group out of order shows up as a
      // wrong label or a missing period.
      const std::size_t start = svg.find("<g class=\"period\"", at);
      ASSERT_NE(start, std::string::npos) << "period " << p;
      // The group is cut at the first closing tag, which holds only while pieces are not wrapped
      // in groups of their own.
      const std::size_t end = svg.find("</g>", start);
      const std::string group = svg.substr(start, end - start);
      const auto head = Elements(group, "<g class=\"period\"").front();
      EXPECT_EQ(head.at("data-label"), r.periods.labels[p]);
      long long want = 0;
      for (int c = 0; c <= 20; ++c) want += r.periods.At(p, c);
      const long long height = Number(head, "data-height");
      EXPECT_EQ(Number(head, "data-seconds"), want);
      EXPECT_LE(height * largest, want * kPeriodBarHeight);
      EXPECT_GT((height + 1) * largest, want * kPeriodBarHeight);
      long long sum = 0, heights = 0;
      // SVG y grows downwards, so a piece's bottom is y + height. With a base at 216, a first
      // piece 50 high has y 166, and the next must end at 166.
      long long top = 16 + kPeriodBarHeight;  // the pieces rise from the base
      int last = -1;
      for (const auto& piece : Elements(group, "<rect class=\"piece\"")) {
        const int c = static_cast<int>(Number(piece, "data-category"));
        // Strictly greater also rules out a category drawn twice in one bar.
        EXPECT_GT(c, last) << "pieces in the order of the categories";
        last = c;
        EXPECT_EQ(Number(piece, "data-seconds"), r.periods.At(p, c));
        EXPECT_EQ(Number(piece, "y") + Number(piece, "height"), top);
        top = Number(piece, "y");
        sum += Number(piece, "data-seconds");
        heights += Number(piece, "height");
      }
      // A category with time but no piece would leave this sum short, which the checks on single
      // pieces cannot notice.
      EXPECT_EQ(sum, want);
      // Rounding each piece down by itself would fail here: three equal pieces in a bar of 100
      // would give 33 + 33 + 33 = 99.
      EXPECT_EQ(heights, height) << "trial " << trial << " period " << p;
      at = end;
    }
  }
}

// A legend entry for every category with time, none for the others.
TEST(HtmlCharts, TheLegendNamesEveryCategoryThatHasABar) {
  Rng rng{77};
  for (int trial = 0; trial < 50; ++trial) {
    const HtmlReport r = RandomReport(rng);
    const std::string svg = PeriodChart(r.periods, r.categories);
    std::vector<int> want;
    // Expected entries come from the period seconds, not the category totals. The break adds a
    // category once, and the vector comparison then checks order and duplicates too.
    for (int c = 0; c <= 20; ++c) {
      for (std::size_t p = 0; p < r.periods.labels.size(); ++p) {
        if (r.periods.At(p, c) > 0) {
          want.push_back(c);
          break;
        }
      }
    }
    std::vector<int> got;
    for (const auto& item : Elements(svg, "<g class=\"legend-item\""))
      got.push_back(static_cast<int>(Number(item, "data-category")));
    EXPECT_EQ(got, want);
  }
}

TEST(HtmlReport, TextsFromTheLogAndTheConfigurationAreEscaped) {
  // The input "&amp;" must gain a second escape, because text that already looks escaped is still
  // plain text. The case with a NUL passes its length, or the string would end before that byte.
  struct Case {
    std::string cp437, html;
  } cases[] = {
      {"A<B>&C", "A&lt;B&gt;&amp;C"},
      {"\"Q\" 'S'", "&quot;Q&quot; &#39;S&#39;"},
      {"<script>x</script>", "&lt;script&gt;x&lt;/script&gt;"},
      {"&amp;", "&amp;amp;"},
      {std::string("\x81\x01\x00", 3), "\xC3\xBC\xE2\x98\xBA "},  // ü ☺ blank
      {"\xB3\xCD\xFE", "\xE2\x94\x82\xE2\x95\x90\xE2\x96\xA0"},   // │ ═ ■
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlEscape(c.cp437), c.html);

  HtmlReport r;
  // This one string holds all five characters that need escaping, and goes in as log name, summary
  // value, category name and period label.
  const std::string evil = "<b onclick=\"x\">&'";
  r.logName = evil;
  r.summary = {{"LOG FILE NAME", evil}};
  for (int c = 0; c <= 20; ++c) {
    HtmlCategory k;
    k.number = c;
    k.name = c == 1 ? evil : "";
    k.seconds = c == 1 ? 60 : 0;
    r.categories.push_back(k);
  }
  r.periodsDrawn = true;
  r.periods.labels = {evil};
  r.periods.seconds.assign(21, 0);
  // Index 1 is category 1 of the only period, the one with the hostile name, so that its name has
  // time behind it in the charts.
  r.periods.seconds[1] = 60;
  r.periods.cells.assign(21, "");
  r.periods.cells[1] = "60";
  r.periods.totalTexts = {"60"};
  const std::string html = HtmlReportText(r);
  EXPECT_EQ(html.find("<b "), std::string::npos);
  EXPECT_EQ(html.find("onclick=\""), std::string::npos);
  // The escaped form must be present, otherwise a report that simply dropped the text would pass
  // the two checks above.
  EXPECT_NE(html.find("&lt;b onclick=&quot;x&quot;&gt;&amp;&#39;"),
            std::string::npos);
}

TEST(HtmlReport, NothingOutsideTheFileIsNamed) {
  Rng rng{5};
  const std::string html = HtmlReportText(RandomReport(rng));
  EXPECT_NE(html.find("content=\"default-src 'none'; style-src "
                      "'unsafe-inline'; img-src data:\""),
            std::string::npos);
  // The equals sign in "src=" keeps the policy's own default-src and img-src directives from
  // matching.
  for (const char* never : {"<script", "src=", "href=", "@import", "url(http",
                            "<link", "<img", "<iframe"})
    EXPECT_EQ(html.find(never), std::string::npos) << never;
  // The only URL in it is the SVG namespace, which is never fetched.
  const std::regex url("https?://[^\"]*");
  for (std::sregex_iterator i(html.begin(), html.end(), url), end; i != end;
       ++i)
    EXPECT_EQ((*i)[0], "http://www.w3.org/2000/svg");
}

TEST(HtmlCharts, CalendarDaysFallOnTheirDatesAndShades) {
  HtmlDays days;
  // Dates are numbers of years since 1900, month and day: 124, 02, 26. Index 3 is therefore 29
  // February, 4 is 1 March, and 39, the last, is 5 April.
  days.firstDate = 1240226;  // 26 February 2024, a leap year
  const int n = 40;
  days.seconds.assign(n, 0);
  days.used.assign(n, false);
  days.used[3] = true;  // 29 February
  days.seconds[3] = 3600;
  // A day used for zero seconds still gets a cell, in the lowest shade; the 37 unused days get
  // none.
  days.used[4] = true;  // 1 March
  days.seconds[4] = 0;
  days.used[39] = true;  // 5 April
  days.seconds[39] = 7 * 3600;
  EXPECT_EQ(DateAfter(days.firstDate, 3), 1240229);
  EXPECT_EQ(DateAfter(days.firstDate, 4), 1240301);
  EXPECT_EQ(DateAfter(991231, 1), 1000101);  // 1999 -> 2000
  const std::string svg = CalendarChart(days);
  const auto cells = Elements(svg, "<rect class=\"day l");
  ASSERT_EQ(cells.size(), 3u + 5u);  // three days, five legend shades
  // Rows are months from February; columns are days of the month.
  EXPECT_EQ(cells[0].at("class"), "day l2");
  // A column is 16 wide and the 1st starts at 80, so the 29th is 28 columns along. Rows are 16
  // apart from 20, giving 20, 36 and 52 for the three months.
  EXPECT_EQ(Number(cells[0], "x"), 80 + 28 * 16);
  EXPECT_EQ(Number(cells[0], "y"), 20);
  EXPECT_EQ(cells[1].at("class"), "day l0");
  EXPECT_EQ(Number(cells[1], "x"), 80);
  EXPECT_EQ(Number(cells[1], "y"), 36);
  EXPECT_EQ(cells[2].at("class"), "day l4");
  EXPECT_EQ(Number(cells[2], "x"), 80 + 4 * 16);
  EXPECT_EQ(Number(cells[2], "y"), 52);
  EXPECT_NE(svg.find("<title>02/29/24: 0001:00</title>"), std::string::npos);
  EXPECT_NE(svg.find(">Feb 2024<"), std::string::npos);
  EXPECT_NE(svg.find(">Apr 2024<"), std::string::npos);
}

TEST(HtmlCharts, TimelineBarsRunFromSwitchOnToOffWithTheInUseShare) {
  // The day is 672 wide from x = 90, or 28 an hour, so 08:00 lies at 90 + 224. The switch-on at
  // 22:00 is cut at midnight to 2 hours, 56 wide, and its in-use share of 1 hour in 4 is taken of
  // that drawn width: 14. A bar ending exactly at midnight carries no "more" mark, and a negative
  // duration draws zero width.
  struct Case {
    std::int32_t on;
    std::int64_t duration, inUse;
    long long x, width, used;
    bool more;
  } cases[] = {
      {8 * 3600, 2 * 3600, 3600, 90 + 224, 56, 28, false},
      {22 * 3600, 4 * 3600, 3600, 90 + 616, 56, 14, true},  // past midnight
      {0, 86400, 90000, 90, 672, 672, false},  // in use above the duration
      {3600, -300, 0, 90 + 28, 0, 0, false},   // a damaged stamp
  };
  for (const Case& c : cases) {
    HtmlSwitchOn s;
    // These texts stay the same in every case, while the expected positions follow onSecond,
    // duration and inUse.
    s.on = "03/15/91 @ 08:00";
    s.off = "03/15/91 @ 10:00";
    s.onSecond = c.on;
    s.duration = c.duration;
    s.inUse = c.inUse;
    const std::string svg = TimelineChart({s});
    // Calling front() needs both rectangles to be there even at zero width, as in the damaged
    // case.
    const auto on = Elements(svg, "<rect class=\"on\" ").front();
    const auto used = Elements(svg, "<rect class=\"in-use\" ").front();
    EXPECT_EQ(Number(on, "x"), c.x) << c.on;
    EXPECT_EQ(Number(on, "width"), c.width) << c.on;
    EXPECT_EQ(Number(used, "width"), c.used) << c.on;
    EXPECT_EQ(svg.find("class=\"more\"") != std::string::npos, c.more);
  }
}

}  // namespace
}  // namespace tmx
