// ActivityWatch exports built to the export's documented form: window
// events as runs, away time cut out, consecutive events of one window
// joined; and files that are not such an export.
#include "logger/import_activitywatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logger/json_input.h"
#include "logger/logger_test_support.h"
#include "support/test_support.h"

namespace tmx::logger {
namespace {

using tmx::test::TempDir;
using tmx::test::WriteFile;

std::string Event(const char* ts, double duration, const std::string& data) {
  return R"({"id": 1, "timestamp": ")" + std::string(ts) +
         R"(", "duration": )" + std::to_string(duration) + R"(, "data": {)" +
         data + "}}";
}

std::string Window(const char* app, const char* title) {
  return R"("app": ")" + std::string(app) + R"(", "title": ")" + title + R"(")";
}

// The export of all buckets: the window bucket lists its events newest
// first, as the server gives them; the afk bucket comes after it, and its
// "type" after its events; a web bucket is passed over.
std::string Export() {
  const std::string window =
      R"("aw-watcher-window_pc": {"id": "aw-watcher-window_pc", "created": "2026-03-01T10:00:00+00:00",
        "name": null, "type": "currentwindow", "client": "aw-watcher-window", "hostname": "pc",
        "events": [)" +
      Event("2026-03-15T09:00:00+01:00", 300,
            Window("Firefox", "GitHub \u2013 Issues")) +
      ",\n" +
      Event("2026-03-15T08:20:00.250000+00:00", 0.2, Window("xterm", "flash")) +
      ",\n" + Event("2026-03-15T08:14:00Z", 120, Window("Emacs", "notes.org")) +
      ",\n" + Event("2026-03-15T08:13:30Z", 30, Window("Emacs", "notes.org")) +
      ",\n" + Event("2026-03-15T08:12:00Z", 90, Window("Emacs", "notes.org")) +
      ",\n" + Event("not a time", 5, Window("Emacs", "x")) + "]}";
  const std::string afk =
      R"("aw-watcher-afk_pc": {"id": "aw-watcher-afk_pc", "events": [)" +
      Event("2026-03-15T08:15:00Z", 60, R"("status": "afk")") + ", " +
      Event("2026-03-15T08:00:00Z", 900, R"("status": "not-afk")") +
      R"(], "type": "afkstatus"})";
  const std::string web =
      R"("aw-watcher-web_pc": {"id": "w", "type": "web.tab.current", "events": [)" +
      Event("2026-03-15T08:12:00Z", 999,
            R"("url": "https://x", "title": "t")") +
      "]}";
  return "{\"buckets\": {" + window + ",\n" + afk + ",\n" + web + "}}\n";
}

TEST(LoggerActivityWatchImportTest, WindowTimeWithoutTheAwayTime) {
  test::SetTimeZone("UTC0");
  TempDir dir;
  WriteFile("export.json", Export());
  ParsedEntries parsed;
  std::string error;
  ASSERT_TRUE(ReadActivityWatch("export.json", parsed, &error)) << error;
  EXPECT_EQ(parsed.unreadable, 1);
  EXPECT_EQ(parsed.leftOut, 1);  // the flash of 0.2 s
  ImportCounts counts;
  ASSERT_TRUE(MergeIntoLog("LOG", parsed, false, counts, &error)) << error;
  const auto got = test::ReadLog("LOG");
  // Firefox at 09:00 +01:00 comes first; the en dash is not in the log's
  // code page. Emacs 08:12:00-08:16:00 in three events, one minute of it
  // away; the part after the away time joins the part before it.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].date, "260315");
  EXPECT_EQ(got[0].time, "0800");
  EXPECT_EQ(got[0].command, "FIREFOX - GITHUB ? ISSUES");
  EXPECT_EQ(got[0].elapsed, 300);
  EXPECT_EQ(got[1].time, "0812");
  EXPECT_EQ(got[1].command, "EMACS - NOTES.ORG");
  EXPECT_EQ(got[1].elapsed, 180);
}

TEST(LoggerActivityWatchImportTest, FilesThatAreNoExport) {
  TempDir dir;
  const struct {
    const char *text, *says;
  } cases[] = {
      {"{\"buckets\": {\"x\": [1, 2,\n\n oops]}}", "f.json line 3: not JSON"},
      {"[1, 2, 3]", "f.json: not an ActivityWatch export"},
      {"{\"buckets\": {\"aw-watcher-afk_pc\": {\"type\": \"afkstatus\", \"events\": []}}}",
       "f.json: not an ActivityWatch export"},
      {"", "f.json line 1: not JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    WriteFile("f.json", c.text);
    ParsedEntries parsed;
    std::string error;
    EXPECT_FALSE(ReadActivityWatch("f.json", parsed, &error));
    EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

std::string Repeat(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// One window bucket with one event of the given data.
std::string OneEvent(const std::string& data) {
  return R"({"buckets": {"aw-watcher-window_pc": {"type": "currentwindow", "events": [)" +
         Event("2026-03-15T08:12:00Z", 60, data) + "]}}}";
}

TEST(LoggerActivityWatchImportTest, LongTextsAreCutAndSaidSo) {
  TempDir dir;
  const std::string e = "\xc3\xa9";  // two bytes of UTF-8
  const struct {
    std::string data, command;  // the command's start
    std::int64_t cut;
  } cases[] = {
      {Window("Firefox", Repeat(e, 100000).c_str()), "Firefox - " + e, 1},
      // Escapes and surrogate pairs are not cut in two.
      {Window("Firefox", Repeat("\\u00e9", 10000).c_str()), "Firefox - " + e, 1},
      {Window("Firefox", Repeat("\\ud83d\\ude00", 5000).c_str()),
       "Firefox - \xf0\x9f\x98\x80", 1},
      {Window("Firefox", Repeat("\\\"", 10000).c_str()), "Firefox - \"\"", 1},
      // A long key of no meaning, and a title just short enough.
      {R"(")" + Repeat("k", 50000) + R"(": 1, )" +
           Window("Emacs", std::string(16 * 1024, 't').c_str()),
       "Emacs - ttt", 1},
      {Window("xterm", "top"), "xterm - top", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    WriteFile("f.json", OneEvent(c.data));
    ParsedEntries parsed;
    std::string error;
    ASSERT_TRUE(ReadActivityWatch("f.json", parsed, &error)) << error;
    const std::vector<test::Entry> got = test::EntriesOf(parsed);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].command.rfind(c.command, 0), 0u);
    EXPECT_LE(got[0].command.size(), kMaxJsonString + 10);
    if (c.cut == 0) {
      EXPECT_EQ(parsed.note, "");
    } else {
      EXPECT_EQ(parsed.note,
                "1 text longer than 16384 bytes cut there (the first in line 1)");
    }
  }
}

TEST(LoggerActivityWatchImportTest, DeepNestingAndLongNumbersAreRefused) {
  TempDir dir;
  const struct {
    std::string text, says;
  } cases[] = {
      {OneEvent(Window("a", "b") + R"(, "x": )" + std::string(100000, '[') +
                std::string(100000, ']')),
       "f.json line 1: nested deeper than 256 levels, so it is not read"},
      {OneEvent(Window("a", "b") + R"(, "x": 1)" + std::string(10000, '0')),
       "f.json line 1: a number or word longer than 4096 bytes, so it is not "
       "read"},
  };
  for (const auto& c : cases) {
    WriteFile("f.json", c.text);
    ParsedEntries parsed;
    std::string error;
    EXPECT_FALSE(ReadActivityWatch("f.json", parsed, &error));
    EXPECT_EQ(error, c.says);
  }
  // Nesting that stays within the limit is read.
  WriteFile("f.json", OneEvent(Window("a", "b") + R"(, "x": )" +
                               std::string(200, '[') + std::string(200, ']')));
  ParsedEntries parsed;
  std::string error;
  EXPECT_TRUE(ReadActivityWatch("f.json", parsed, &error)) << error;
  EXPECT_EQ(parsed.Count(), 1);
}

TEST(LoggerActivityWatchImportTest, IsoTimesWithTheirZones) {
  const struct {
    const char* text;
    bool ok;
    std::int64_t ms;
  } cases[] = {{"2026-03-15T08:12:00Z", true, 1773562320000},
               {"2026-03-15T08:12:00.5+00:00", true, 1773562320500},
               {"2026-03-15T09:12:00.123456+01:00", true, 1773562320123},
               {"2026-03-15T03:12:00-05:00", true, 1773562320000},
               {"1970-01-01T00:00:00Z", true, 0},
               {"2026-03-15 08:12:00Z", false, 0},
               {"2026-03-15T08:12:00", false, 0},
               {"2026-13-15T08:12:00Z", false, 0},
               {"2026-03-15T08:12:00Zjunk", false, 0}};
  for (const auto& c : cases) {
    std::int64_t ms = -1;
    EXPECT_EQ(ParseIsoTime(c.text, ms), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(ms, c.ms) << c.text;
    }
  }
}

}  // namespace
}  // namespace tmx::logger
