// The HTML report's page on any names, labels, times and days: whatever the
// configuration and the log hold, the page is only the markup it writes
// itself. Every "<" opens one of its own elements, every "&" one of its own
// entities, attribute values hold no quote or "<", the text is valid UTF-8
// with no control character but the line end, and no element names a
// source outside the file.
#include <cstdint>
#include <set>
#include <string>

#include "fuzz/fuzz_support.h"
#include "logdata/date_time.h"
#include "output/html_report.h"

using namespace tmx;
using tmx::fuzz::FuzzInput;
using tmx::fuzz::Require;

namespace {

// One byte, a count of 0-3, then that many more bytes, most significant first: 2, 2, 1, 5 gives 2,
// then 513, then 131333. The result is never negative and stays below 2^32, with small values
// common.
std::int64_t Seconds(FuzzInput& in) {
  std::int64_t s = in.Byte();
  for (int shift = in.Below(4); shift > 0; --shift) s = s * 256 + in.Byte();
  return s;
}

// The texts are raw bytes, so quotes, "<", NULs and broken UTF-8 all reach the report. The order
// of the reads fixes what a saved input means; a field added in the middle changes all that
// follow. Once the bytes run out the counts become 0 and the loops end.
HtmlReport MakeReport(FuzzInput& in) {
  HtmlReport r;
  r.logName = in.Bytes(40);
  r.range = in.Bytes(20);
  for (int k = in.Below(11); k > 0; --k)
    r.summary.emplace_back(in.Bytes(30), in.Bytes(20));
  for (int c = 0; c <= 20; ++c) {
    HtmlCategory k;
    k.number = c;
    // Category 1 may get a far longer name than the others, to strain the layout.
    k.name = in.Bytes(c == 1 ? 200 : 30);
    k.seconds = Seconds(in);
    k.time = FormatHoursMinutes64(k.seconds);
    k.percent = in.Bytes(4);
    // The total is the true sum of the categories, whereas percent is any text and need not match
    // it.
    r.totalSeconds += k.seconds;
    r.categories.push_back(k);
  }
  // The data below is filled in whether or not the part is drawn, so the page also meets data it
  // was told to leave out.
  r.periodsDrawn = in.Below(4) != 0;
  r.periodsNote = in.Bytes(20);
  r.periods.heading = in.Bytes(12);
  r.periods.note = in.Bytes(20);
  r.periods.timeLabel = in.Bytes(12);
  // Each period adds one label, one total text and 21 entries to both seconds and cells. The
  // entries lie flat, so category 5 of period 2 (from 0) is at 2 * 21 + 5 = 47.
  for (int p = in.Below(150); p > 0; --p) {
    r.periods.labels.push_back(in.Bytes(10));
    for (int c = 0; c <= 20; ++c) {
      r.periods.seconds.push_back(in.Below(3) == 0 ? Seconds(in) : 0);
      r.periods.cells.push_back(in.Bytes(6));
    }
    r.periods.totalTexts.push_back(in.Bytes(8));
  }
  r.timelineDrawn = in.Below(2) != 0;
  r.timelineNote = in.Bytes(20);
  for (int s = in.Below(30); s > 0; --s) {
    HtmlSwitchOn o;
    o.on = in.Bytes(20);
    o.off = in.Bytes(20);
    // Ranges from -50000 to 149999, so both negative seconds and ones beyond a day of 86400 occur.
    // The duration can likewise fall to -1000.
    o.onSecond = static_cast<std::int32_t>(Seconds(in) % 200000) - 50000;
    o.duration = Seconds(in) - 1000;
    o.inUse = Seconds(in);
    o.durationText = FormatHoursMinutes64(o.duration);
    o.inUseText = FormatHoursMinutes64(o.inUse);
    o.idleText = in.Bytes(8);
    r.switchOns.push_back(o);
  }
  r.calendarDrawn = in.Below(2) != 0;
  // A real first day of the years a log holds, then up to 1000 days.
  r.days.firstDate = 800101 + static_cast<std::int32_t>(in.Below(100)) * 10000 +
                     static_cast<std::int32_t>(1 + in.Below(12)) * 100 +
                     static_cast<std::int32_t>(1 + in.Below(28));
  for (int d = in.Below(1000); d > 0; --d) {
    // Both lists grow together, one entry a day; an unused day has 0 seconds.
    r.days.used.push_back(in.Below(3) != 0);
    r.days.seconds.push_back(r.days.used.back() ? Seconds(in) : 0);
  }
  return r;
}

// An element the report starts to use must be added here, or its first tag aborts the run. Names
// are compared in lower case as written, and script, a, img and link are refused by their absence.
const std::set<std::string> kElements = {
    "html",       "head",   "meta",    "title",   "style",   "body",  "header",
    "main",       "footer", "section", "h1",      "h2",      "p",     "figure",
    "figcaption", "table",  "caption", "thead",   "tbody",   "tfoot", "tr",
    "th",         "td",     "div",     "details", "summary", "svg",   "defs",
    "pattern",    "rect",   "path",    "circle",  "g",       "text",  "line"};

// The tag that starts at page[at] ("<"); returns where it ends (its ">").
std::size_t CheckTag(const std::string& page, std::size_t at) {
  // Takes the first ">", even one inside an attribute value; such a value is then cut short and
  // fails below as left open.
  const std::size_t end = page.find('>', at);
  Require(end != std::string::npos, "a tag without its end");
  std::string tag = page.substr(at + 1, end - at - 1);
  if (tag.rfind("!DOCTYPE html", 0) == 0) return end;
  // Closing tags take the same path without their slash. Whether tags pair up is not examined.
  if (!tag.empty() && tag[0] == '/') tag.erase(0, 1);
  const std::string name = tag.substr(0, tag.find_first_of(" /"));
  Require(kElements.count(name) == 1, "an element of no one's making: " + name);
  // Attributes: name="value", the value without a quote or "<"; no name
  // that runs a script or names a source.
  std::size_t i = name.size();
  // For rect x="5"/ the name ends at 4, "=" is at 6 and the closing quote at 9, so i goes on at 10
  // and skips the slash. An attribute without a value fails too: its name would run to the next
  // "=" and contain a blank.
  while (i < tag.size()) {
    if (tag[i] == ' ' || tag[i] == '/') {
      ++i;
      continue;
    }
    const std::size_t eq = tag.find('=', i);
    Require(
        eq != std::string::npos && eq + 1 < tag.size() && tag[eq + 1] == '"',
        "an attribute without its quoted value: " + tag);
    const std::string attribute = tag.substr(i, eq - i);
    Require(attribute.find_first_of(" <>&\"") == std::string::npos,
            "a broken attribute name: " + attribute);
    Require(attribute.rfind("on", 0) != 0 && attribute != "src" &&
                attribute != "href" &&
                attribute.find("xlink") == std::string::npos,
            "an attribute that reaches out: " + attribute);
    const std::size_t close = tag.find('"', eq + 2);
    Require(close != std::string::npos, "an attribute value left open");
    Require(tag.find('<', eq + 2) > close ||
                tag.find('<', eq + 2) == std::string::npos,
            "a < inside an attribute value");
    i = close + 1;
  }
  return end;
}

void CheckText(const std::string& page, std::size_t at) {
  static const char* kEntities[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"};
  for (const char* e : kEntities) {
    // Matches the whole entity with its semicolon; one cut off at the end of the page compares
    // unequal.
    if (page.compare(at, std::string(e).size(), e) == 0) return;
  }
  Require(false, "a & that is no entity: " + page.substr(at, 12));
}

void CheckUtf8(const std::string& page) {
  for (std::size_t i = 0; i < page.size();) {
    const auto b = static_cast<unsigned char>(page[i]);
    // The lead byte gives the length: 0xC3 >> 5 is 6, so two bytes, and 0xE2 >> 4 is 14, so three.
    // Any other byte from 0x80 up, a stray continuation byte or a four-byte lead, gives 0 and
    // fails.
    const std::size_t n = b < 0x80 ? 1 : b >> 5 == 6 ? 2 : b >> 4 == 14 ? 3 : 0;
    Require(n != 0 && i + n <= page.size(), "not UTF-8");
    for (std::size_t k = 1; k < n; ++k)
      Require((static_cast<unsigned char>(page[i + k]) & 0xC0) == 0x80,
              "not UTF-8");
    Require(b >= 0x20 || b == '\n', "a control character");
    i += n;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  FuzzInput in(data, size);
  const std::string page = HtmlReportText(MakeReport(in));
  CheckUtf8(page);
  const std::size_t styleEnd = page.find("</style>");
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (page[i] == '<') {
      i = CheckTag(page, i);
      // Here i is on the ">" of the tag, and the six characters before it tell whether it opened
      // the style sheet. CSS is not markup, and a ">" in it would count as stray, so the scan
      // jumps ahead. Stopping one short lets ++i land on the "<" of "</style>", which is then
      // checked as a tag.
      if (i < styleEnd && page.compare(i - 6, 6, "<style") == 0)
        i = styleEnd - 1;
    } else if (page[i] == '&') {
      CheckText(page, i);
    } else {
      Require(page[i] != '>', "a > outside a tag");
    }
  }
  return 0;
}
