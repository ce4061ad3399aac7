/*
 * Turns epoch times and shell commands into log lines and checks them from two sides. Run and
 * switch-on lines are appended to a LOG file and read back through tmxreport's reader, so writer
 * and reader must agree on the format. Sort keys taken from an epoch are compared with keys parsed
 * out of the line's text. Stamps are local time, so a test sets the process-wide time zone before
 * it converts an epoch.
 */
#include "logger/log_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logger/log_file.h"
#include "logger/logger_test_support.h"
#include "support/test_support.h"

namespace tmx::logger {
namespace {

using test::ReadLog;

struct RunCase {
  const char* tz;
  std::time_t start;
  std::int64_t elapsed;
  std::string command;  // UTF-8, as the shell hands it over
  // What tmxreport's reader makes of the written record.
  std::string date, time;
  // The elapsed time is held to 0..359999, the most that six digits of hours, minutes and seconds
  // can say (99:59:59). So 105 is written as 000145, 400000 reads back as 359999 and -5 as 0.
  std::int32_t seconds;
  std::string readCommand;
};

const std::vector<RunCase> kRunCases = {
    {"UTC0", 1773562320, 105, "wp report.doc", "260315", "0812", 105,
     "WP REPORT.DOC"},
    {"UTC0", 669024720, 105, "wp report.doc", "910315", "0812", 105,
     "WP REPORT.DOC"},
    // Local time: 10:00 UTC is noon in Central European summer time.
    {"CET-1CEST,M3.5.0,M10.5.0/3", 1782900000, 0, "make", "260701", "1200", 0,
     "MAKE"},
    {"UTC0", 946684800, 359999, "x", "000101", "0000", 359999, "X"},
    {"UTC0", 3471292740, 400000, "x", "791231", "2359", 359999, "X"},
    {"UTC0", 315532800, -5, "x", "800101", "0000", 0, "X"},
    // Code page 437, with "?" where it has no character.
    {"UTC0", 1773562320, 1, "vim café.txt ∑ Ω", "260315", "0812", 1,
     "VIM CAF\x82.TXT ? \xEA"},
    {"UTC0", 1773562320, 1, "cat \xff\xc3(", "260315", "0812", 1,
     "CAT ?"
     "?("},
    // Control characters, line ends and Ctrl-Z become blanks, so the
    // record stays one record; blanks at both ends go.
    {"UTC0", 1773562320, 3,
     "  for i in 1 2\ndo\techo\r\x1a\x7f\u0085$i; done\n", "260315", "0812", 3,
     "FOR I IN 1 2 DO ECHO    $I; DONE"},
};

TEST(LoggerRecordTest, RunRecordsReadBackByTheReportsReader) {
  tmx::test::TempDir dir;
  for (const RunCase& c : kRunCases) {
    test::SetTimeZone(c.tz);
    SCOPED_TRACE(c.command);
    const auto line = RunRecordLine(c.start, c.elapsed, c.command);
    ASSERT_TRUE(line.has_value());
    ::unlink("LOG");
    std::string error;
    ASSERT_TRUE(AppendLine("LOG", *line, &error)) << error;
    const auto got = ReadLog("LOG");
    // AppendLine adds to a file that exists, so the count is 1 because the previous case's LOG was
    // unlinked. A line end let through from the command would also break it.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, RecordKind::Run);
    EXPECT_EQ(got[0].date, c.date);
    EXPECT_EQ(got[0].time, c.time);
    EXPECT_EQ(got[0].elapsed, c.seconds);
    EXPECT_EQ(got[0].command, c.readCommand);
    EXPECT_EQ(line->substr(line->size() - 2), "\r\n");
  }
}

TEST(LoggerRecordTest, SwitchOnRecordIsTenDigits) {
  test::SetTimeZone("UTC0");
  tmx::test::TempDir dir;
  const auto line = SwitchOnLine(1773562320);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(*line, "2603150812\r\n");
  std::string error;
  ASSERT_TRUE(AppendLine("LOG", *line, &error)) << error;
  const auto got = ReadLog("LOG");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, RecordKind::SwitchOn);
  EXPECT_EQ(got[0].date, "260315");
  EXPECT_EQ(got[0].time, "0812");
}

TEST(LoggerRecordTest, TimesOutsideTheTwoDigitYearsAreNotWritten) {
  test::SetTimeZone("UTC0");
  // One minute before 1980 and the first minute of 2080: years 80 to 99 mean 19xx and 00 to 79
  // mean 20xx, so neither time has a two-digit year.
  for (std::time_t t : {std::time_t{315532740}, std::time_t{3471292800}}) {
    EXPECT_FALSE(StampText(t).has_value()) << t;
    EXPECT_FALSE(SwitchOnLine(t).has_value()) << t;
    EXPECT_FALSE(RunRecordLine(t, 1, "ls").has_value()) << t;
    EXPECT_EQ(StampKey(t), -1) << t;
  }
  EXPECT_TRUE(StampText(315532800).has_value());   // 1980-01-01 00:00
  EXPECT_TRUE(StampText(3471292740).has_value());  // 2079-12-31 23:59
}

TEST(LoggerRecordTest, EmptyCommandGivesNoRecord) {
  test::SetTimeZone("UTC0");
  // Line ends and tabs turn into blanks and blanks at the ends go, which leaves nothing to record.
  for (const char* command : {"", "   ", "\n\t\r"})
    EXPECT_FALSE(RunRecordLine(1773562320, 1, command).has_value());
}

TEST(LoggerRecordTest, LongCommandIsCutAndStaysOneRecord) {
  test::SetTimeZone("UTC0");
  tmx::test::TempDir dir;
  std::string command;
  for (int i = 0; i < 500; ++i) command += "é\n";  // 1000 characters in all
  command += "tail";
  const auto line = RunRecordLine(1773562320, 1, command);
  ASSERT_TRUE(line.has_value());
  ASSERT_TRUE(AppendLine("LOG", *line, nullptr));
  const auto got = ReadLog("LOG");
  ASSERT_EQ(got.size(), 1u);
  // Letters and blanks alternate, so with an even limit the last character kept is a blank, which
  // is trimmed. An odd kMaxCommandChars would end on a letter and fail here.
  EXPECT_EQ(got[0].command.size(), kMaxCommandChars - 1);  // trailing blank
  EXPECT_EQ(got[0].command.find("TAIL"), std::string::npos);
}

struct StampCase {
  std::string line;
  // Years since 1900, then month, day, hour and minute as decimal digits: 2026-03-15 08:12 gives
  // 126 0315 0812. A line without a valid stamp gives -1.
  std::int64_t key;
  bool switchOn;
};

TEST(LoggerRecordTest, StampsOfLogLines) {
  const std::vector<StampCase> cases = {
      {"2603150812", 1260315'0812, true},
      {"   2603150812  ", 1260315'0812, true},
      {"9103150812000145  WP REPORT.DOC", 910315'0812, false},
      {"0001010000", 1000101'0000, true},
      {"9912312359", 991231'2359, true},
      {"2613150812", -1, false},  // month 13
      {"2603152460", -1, false},  // hour 24
      {"2603150860", -1, false},  // minute 60
      {"260315081", -1, false},
      {"26031508x2000145  LS", -1, false},
      {"", -1, false},
  };
  for (const StampCase& c : cases) {
    EXPECT_EQ(LineStampKey(c.line), c.key) << c.line;
    EXPECT_EQ(IsSwitchOnLine(c.line), c.switchOn) << c.line;
  }
  // Keys run on across the century, like the report's dates.
  EXPECT_LT(LineStampKey("9912312359"), LineStampKey("0001010000"));
}

TEST(LoggerRecordTest, StampKeyAgreesWithTheLineItWrites) {
  test::SetTimeZone("UTC0");
  // The first time is 23:59:30 on 1999-12-31; its seconds are dropped, giving 991231'2359, still
  // below 1000101'0000 for midnight.
  for (std::time_t t : {std::time_t{946684770}, std::time_t{946684800},
                        std::time_t{1773562320}}) {
    EXPECT_EQ(StampKey(t), LineStampKey(*SwitchOnLine(t))) << t;
  }
  EXPECT_LT(StampKey(946684770), StampKey(946684800));
}

}  // namespace
}  // namespace tmx::logger
