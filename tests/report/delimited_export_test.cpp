/*
 * Runs WriteExport in a fresh working directory and compares the bytes it leaves in OUT.TXT, the
 * warnings it puts in the guard and the state of the table afterwards. Weekly builds the settings,
 * Prepared lays out a table from them, and AddToPeriod fills its cells with seconds, in that
 * order, since the periods come from the settings. The expected texts cover both layouts, both
 * delimiters and each time format. The later tests cover replacing an old file, names that can't
 * be written and files the guard protects.
 */
#include "report/delimited_export.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "engine/period_table.h"
#include "support/test_support.h"

namespace tmx {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Gives an empty string when n is zero or less.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += s;
  return out;
}

// Two weeks from 15 March 1991, categories 1 and 2 named.
ReportSettings Weekly(char delimiter, char layout, char format) {
  CfgSlots cfg;
  cfg[2] = "03-15-91";
  cfg[3] = "03-22-91";
  cfg[11] = "W";
  ReportSettings r = TakeReportSettings(cfg);
  // These are set on the finished settings, because TakeReportSettings returns a whole new value
  // and would overwrite anything set earlier.
  r.exportName = "OUT.TXT";
  r.delimiterLetter = delimiter;
  r.layoutLetter = layout;
  r.timeFormatLetter = format;
  return r;
}

// The slots here supply only category names, 25 apart: slot 26 names category 1 and slot 51
// category 2. The dates come from r, so a test must change its settings before this call.
PeriodTable Prepared(const ReportSettings& r) {
  CfgSlots cfg;
  cfg[26] = "WORDPROCESSING";
  cfg[51] = "GAMES";
  PeriodTable t;
  PreparePeriods(r, cfg, t);
  return t;
}

// Splits at each CR LF and drops it: "a\r\nb\r\n" gives "a" and "b", and from ends at 6, the size.
// An unended last line is not returned but fails the check below.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos;
       from = at + 2) {
    out.push_back(text.substr(from, at - from));
  }
  EXPECT_EQ(from, text.size()) << "text after the last line end";
  return out;
}

TEST(Export, TheWeeklyExampleByDates) {
  TempDir dir;
  ReportSettings r = Weekly('C', 'D', 'S');
  PeriodTable t = Prepared(r);
  AddToPeriod(t, 910315, 1, 105);
  OutputGuard guard;
  WriteExport(r, t, guard);
  std::vector<std::string> lines = Lines(ReadFile("OUT.TXT"));
  // A heading and categories 0 to 20 make 22 lines. This must stop the test on failure, as the
  // lines are indexed below.
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[0], "Time:SECONDS,91 W 11,91 W 12,");
  EXPECT_EQ(lines[1], "* NO CATEGORY *,,,");
  EXPECT_EQ(lines[2], "WORDPROCESSING,105,,");
  EXPECT_EQ(lines[3], "GAMES,,,");
  // Categories 3 to 20 have no name or time but still get a row of three empty cells, each ended
  // by its comma.
  for (int k = 4; k < 22; ++k) EXPECT_EQ(lines[k], ",,,") << k;
  EXPECT_TRUE(guard.warnings.empty());
}

TEST(Export, TheWeeklyExampleByCategories) {
  TempDir dir;
  ReportSettings r = Weekly('C', 'C', 'S');
  PeriodTable t = Prepared(r);
  AddToPeriod(t, 910315, 1, 105);
  OutputGuard guard;
  WriteExport(r, t, guard);
  // Every row has 22 cells, so 22 commas: "91 W 11,,105," holds three and the 19 after it are
  // GAMES and the 18 unnamed categories.
  EXPECT_EQ(ReadFile("OUT.TXT"),
            "Time:SECONDS,* NO CATEGORY *,WORDPROCESSING,GAMES," +
                Repeat(",", 18) + "\r\n" + "91 W 11,,105," + Repeat(",", 19) +
                "\r\n" + "91 W 12,," + Repeat(",", 20) + "\r\n");
}

// Every layout, delimiter and time format over the same cells: 105 s and
// 59 s in the first week, 2700 s and 30 s in the second.
TEST(Export, EveryLayoutDelimiterAndTimeFormat) {
  struct Format {
    char letter;
    const char* label;
    const char* v105;
    const char* v59;
    const char* v2700;
    const char* v30;
  };
  // Minutes are cut, not rounded: 105 s gives 1 and 2700 s gives 45, while 59 s and 30 s come to 0
  // and leave the cell blank. The letter X gives plain seconds under an empty label.
  const std::vector<Format> formats = {
      {'S', "Time:SECONDS", "105", "59", "2700", "30"},
      {'M', "Time:MINUTES", "1", "", "45", ""},
      {'H', "Time:HHHH:MM", "0000:01", "", "0000:45", ""},
      {'X', "", "105", "59", "2700", "30"},
  };
  for (const Format& f : formats) {
    for (char delimiter : {'C', 'T'}) {
      for (char layout : {'D', 'C'}) {
        TempDir dir;
        ReportSettings r = Weekly(delimiter, layout, f.letter);
        PeriodTable t = Prepared(r);
        AddToPeriod(t, 910315, 1, 105);
        AddToPeriod(t, 910316, 2, 59);
        AddToPeriod(t, 910322, 0, 2700);
        AddToPeriod(t, 910323, 1, 30);
        OutputGuard guard;
        WriteExport(r, t, guard);

        // Text must not pass 15 characters here, or the unsigned subtraction wraps round; "* NO
        // CATEGORY *" fits exactly.
        auto cell = [&](const std::string& text) {
          if (delimiter == 'C') return text + ",";
          return std::string(15 - text.size(), ' ') + text;
        };
        std::string expected;
        const std::string empty = cell("");
        if (layout == 'D') {
          expected +=
              cell(f.label) + cell("91 W 11") + cell("91 W 12") + "\r\n";
          expected += cell("* NO CATEGORY *") + empty + cell(f.v2700) + "\r\n";
          expected +=
              cell("WORDPROCESSING") + cell(f.v105) + cell(f.v30) + "\r\n";
          expected += cell("GAMES") + cell(f.v59) + empty + "\r\n";
          expected += Repeat(empty + empty + empty + "\r\n", 18);
        } else {
          // The same cells turned round: weeks are now the rows, so 2700 s without a category
          // moves to the second cell of the last row.
          expected += cell(f.label) + cell("* NO CATEGORY *") +
                      cell("WORDPROCESSING") + cell("GAMES") +
                      Repeat(empty, 18) + "\r\n";
          expected += cell("91 W 11") + empty + cell(f.v105) + cell(f.v59) +
                      Repeat(empty, 18) + "\r\n";
          expected += cell("91 W 12") + cell(f.v2700) + cell(f.v30) + empty +
                      Repeat(empty, 18) + "\r\n";
        }
        EXPECT_EQ(ReadFile("OUT.TXT"), expected)
            << f.letter << " " << delimiter << " " << layout;
      }
    }
  }
}

TEST(Export, FixedColumnsKeepTheLastFifteenCharacters) {
  TempDir dir;
  ReportSettings r = Weekly('T', 'C', 'S');
  PeriodTable t = Prepared(r);
  AddToPeriod(t, 910315, 0, 105);
  // Sixteen digits, one more than the column holds, so the leading 1 is lost and 234567890123456
  // follows the week with no space between.
  AddToPeriod(t, 910322, 0, 1234567890123456);
  OutputGuard guard;
  WriteExport(r, t, guard);
  std::vector<std::string> lines = Lines(ReadFile("OUT.TXT"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].substr(0, 45),
            "   Time:SECONDS* NO CATEGORY * WORDPROCESSING");
  EXPECT_EQ(lines[1].substr(0, 30), "        91 W 11            105");
  EXPECT_EQ(lines[2].substr(0, 30), "        91 W 12234567890123456");
  for (const std::string& line : lines) EXPECT_EQ(line.size(), 22u * 15);
}

TEST(Export, ReplacesTheOldFileAndEmptiesTheTable) {
  TempDir dir;
  // Longer than the new export, so any old bytes left past its end would show in the comparison.
  WriteFile("OUT.TXT", std::string(5000, 'x'));
  ::chmod("OUT.TXT", 0640);
  ReportSettings r = Weekly('C', 'C', 'S');
  // Changed before Prepared lays out the periods, so both dates fall in the single row "91 T  1".
  r.summaryLetter = 'T';
  PeriodTable t = Prepared(r);
  OutputGuard guard;
  WriteExport(r, t, guard);
  EXPECT_EQ(ReadFile("OUT.TXT"),
            "Time:SECONDS,* NO CATEGORY *,WORDPROCESSING,GAMES," +
                Repeat(",", 18) + "\r\n91 T  1," + Repeat(",", 21) + "\r\n");
  // The replacement keeps the old file's mode.
  EXPECT_EQ(std::filesystem::status("OUT.TXT").permissions(),
            std::filesystem::perms(0640));
  EXPECT_EQ(t.count, 0);
  EXPECT_TRUE(t.seconds.empty());
  // Nothing but the export is left in the directory.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST(Export, AnEmptyOrUnwritableNameWritesNothing) {
  struct Case {
    const char* name;
    const char* warning;  // "" for none
  };
  // The cases are no name at all, a directory that doesn't exist, and a name already taken by a
  // directory.
  for (const Case& c :
       {Case{"", ""},
        Case{"NO/SUCH/DIR.TXT",
             "EXPORT NOT WRITTEN: NO/SUCH/DIR.TXT: NO SUCH FILE OR DIRECTORY"},
        Case{"ADIR", "EXPORT NOT WRITTEN: ADIR: IS A DIRECTORY"}}) {
    const char* name = c.name;
    TempDir dir;
    std::filesystem::create_directory("ADIR");
    ReportSettings r = Weekly('C', 'D', 'S');
    r.exportName = name;
    PeriodTable t = Prepared(r);
    AddToPeriod(t, 910315, 1, 105);
    OutputGuard guard;
    WriteExport(r, t, guard);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(".")) {
      left.push_back(e.path().filename().string());
    }
    // A failed export must leave no work file either, here or inside ADIR.
    EXPECT_EQ(left, std::vector<std::string>{"ADIR"}) << name;
    EXPECT_TRUE(std::filesystem::is_empty("ADIR")) << name;
    // A failure is said in one line; an empty name is no failure.
    const std::vector<std::string> warnings =
        *c.warning ? std::vector<std::string>{c.warning}
                   : std::vector<std::string>{};
    EXPECT_EQ(guard.warnings, warnings) << name;
    // The table is emptied even when nothing was written.
    EXPECT_EQ(t.count, 0) << name;
  }
}

TEST(Export, NeverReplacesTheLogOrTheConfiguration) {
  struct Case {
    const char* exportName;
    const char* warning;
  };
  // The log is reached by its plain name, a ./ path, a symbolic link and a hard link, so comparing
  // names alone would not be enough. The warning gives the export name as typed, then the guarded
  // one.
  const std::vector<Case> cases = {
      {"LOG.DAT", "EXPORT NOT WRITTEN: LOG.DAT IS THE SAME FILE AS LOG.DAT"},
      {"./LOG.DAT",
       "EXPORT NOT WRITTEN: ./LOG.DAT IS THE SAME FILE AS LOG.DAT"},
      {"LINK.CSV", "EXPORT NOT WRITTEN: LINK.CSV IS THE SAME FILE AS LOG.DAT"},
      {"HARD.CSV", "EXPORT NOT WRITTEN: HARD.CSV IS THE SAME FILE AS LOG.DAT"},
      {"TMXREPT.CFG",
       "EXPORT NOT WRITTEN: TMXREPT.CFG IS THE SAME FILE AS TMXREPT.CFG"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile("LOG.DAT", "9103150800\r\n");
    WriteFile("TMXREPT.CFG", "LOG.DAT\r\n");
    std::filesystem::create_symlink("LOG.DAT", "LINK.CSV");
    std::filesystem::create_hard_link("LOG.DAT", "HARD.CSV");
    ReportSettings r = Weekly('C', 'D', 'S');
    r.exportName = c.exportName;
    PeriodTable t = Prepared(r);
    OutputGuard guard{{"LOG.DAT", "TMXREPT.CFG"}, {}, {}};
    WriteExport(r, t, guard);
    EXPECT_EQ(ReadFile("LOG.DAT"), "9103150800\r\n") << c.exportName;
    EXPECT_EQ(ReadFile("TMXREPT.CFG"), "LOG.DAT\r\n") << c.exportName;
    // Renaming a new file over the link would leave LOG.DAT's bytes intact but turn LINK.CSV into
    // a regular file, which the content checks above would miss.
    EXPECT_TRUE(std::filesystem::is_symlink("LINK.CSV"));
    EXPECT_EQ(guard.warnings, std::vector<std::string>{c.warning});
    EXPECT_EQ(t.count, 0);
  }
}

}  // namespace
}  // namespace tmx
