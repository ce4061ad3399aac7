#include "cli/explain.h"

#include <gtest/gtest.h>

#include "cli/cli_fixture.h"

namespace tmx {
namespace {

using test::RunMode;
using test::WriteFile;

// VI before a lower-case vim; WP before REPORT; 03, which every record of
// March 1991 holds in its date digits, last.
CfgSlots Rules() {
  return test::MarchConfig({{26, "EDIT"},
                            {27, "VI"},
                            {28, "vim"},
                            {51, "WORDPROC"},
                            {52, "WP"},
                            {53, "WPX"},
                            {126, "REPORTS"},
                            {127, "REPORT"},
                            {128, "03"}});
}

const char* kLog =
    "9102281000000100  WP OLD.DOC\r\n"  // before the range
    "9103010800\r\n"
    "9103010812000145  WP REPORT.DOC\r\n"
    "9103011000001500  LS REPORT\r\n"
    "9103021000000300  ED X\r\n"
    "9103021100000200  VIEW X\r\n"
    "9103031300000200  ED X\r\n";

TEST(Explain, EachTextAsTheLogHoldsItWithTheStringThatWonAndThoseThatLost) {
  test::TempDir dir;
  SaveConfig("T", Rules());
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"wp report.doc",  // upper-cased; REPORT shadowed by the earlier WP
       "\"WP REPORT.DOC\"\n"
       "  goes to category 2 (WORDPROC)\n"
       "  won by category 2 (WORDPROC), string 1, slot 52: \"WP\" at character 1\n"
       "  also found, lost on table order:\n"
       "    category 5 (REPORTS), string 1, slot 127: \"REPORT\" at character 4\n"},
      {"9103150812000145  ls report",  // a whole record: its digits count
       "\"9103150812000145  LS REPORT\"\n"
       "  goes to category 5 (REPORTS)\n"
       "  won by category 5 (REPORTS), string 1, slot 127: \"REPORT\" at character 22\n"
       "  also found, lost on table order:\n"
       "    category 5 (REPORTS), string 2, slot 128: \"03\" at character 3, through the "
       "date, time or elapsed digits\n"},
      {"9104150812000145  ed",  // April: no 03 in the date
       "\"9104150812000145  ED\"\n"
       "  goes to * NO CATEGORY *\n"
       "  no match string occurs in it\n"},
      {"9103150812000145  ed",  // won through the date digits
       "\"9103150812000145  ED\"\n"
       "  goes to category 5 (REPORTS)\n"
       "  won by category 5 (REPORTS), string 2, slot 128: \"03\" at character 3, through the "
       "date, time or elapsed digits\n"
       "  no other match string occurs in it\n"},
      {"vim notes",  // the lower-case string never matches the upper-case text
       "\"VIM NOTES\"\n"
       "  goes to category 1 (EDIT)\n"
       "  won by category 1 (EDIT), string 1, slot 27: \"VI\" at character 1\n"
       "  no other match string occurs in it\n"},
      {"  copy a,b",  // cut at the comma, as the log reader cuts it
       "\"COPY A\"\n"
       "  goes to * NO CATEGORY *\n"
       "  no match string occurs in it\n"},
  };
  for (const Case& c : cases) {
    test::ModeResult r = RunMode({"--explain", "--config", "T", c.text});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.err, "");
  }
  test::ModeResult two = RunMode({"--explain", "--config", "T", "vi", "ls"});
  EXPECT_EQ(
      two.out,
      "\"VI\"\n"
      "  goes to category 1 (EDIT)\n"
      "  won by category 1 (EDIT), string 1, slot 27: \"VI\" at character 1\n"
      "  no other match string occurs in it\n"
      "\n"
      "\"LS\"\n"
      "  goes to * NO CATEGORY *\n"
      "  no match string occurs in it\n");
}

TEST(Explain, WithoutTextsTheCommandsWithTheMostTimeInTheRange) {
  test::TempDir dir;
  SaveConfig("T", Rules());
  WriteFile("T.LOG", kLog);
  test::ModeResult r = RunMode({"--explain", "--config", "T"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "The 4 commands with the most time from 03-01-91 to 03-31-91 in T.LOG:\n"
      "\n"
      "\"LS REPORT\": 0000:15 in 1 run\n"
      "  goes to category 5 (REPORTS)\n"
      "  won by category 5 (REPORTS), string 1, slot 127: \"REPORT\" at character 4\n"
      "  also found, lost on table order:\n"
      "    category 5 (REPORTS), string 2, slot 128: \"03\" through the date, time or "
      "elapsed digits (1 of 1 run)\n"
      "\n"
      "\"ED X\": 0000:05 in 2 runs\n"
      "  goes to category 5 (REPORTS)\n"
      "  won by category 5 (REPORTS), string 2, slot 128: \"03\" through the date, time or "
      "elapsed digits (2 of 2 runs)\n"
      "  no other match string occurs in it\n"
      "\n"
      "\"VIEW X\": 0000:02 in 1 run\n"
      "  goes to category 1 (EDIT)\n"
      "  won by category 1 (EDIT), string 1, slot 27: \"VI\" at character 1\n"
      "  also found, lost on table order:\n"
      "    category 5 (REPORTS), string 2, slot 128: \"03\" through the date, time or "
      "elapsed digits (1 of 1 run)\n"
      "\n"
      "\"WP REPORT.DOC\": 0000:01 in 1 run\n"
      "  goes to category 2 (WORDPROC)\n"
      "  won by category 2 (WORDPROC), string 1, slot 52: \"WP\" at character 1\n"
      "  also found, lost on table order:\n"
      "    category 5 (REPORTS), string 1, slot 127: \"REPORT\" at character 4\n"
      "    category 5 (REPORTS), string 2, slot 128: \"03\" through the date, time or "
      "elapsed digits (1 of 1 run)\n");

  // The count of commands is a parameter of the mode.
  std::string out;
  std::string error;
  CfgSlots cfg = Rules();
  EXPECT_EQ(Explain(cfg, {}, out, error, 1), 0);
  EXPECT_EQ(
      out.substr(0, out.find("\n\n")),
      "The 1 command with the most time from 03-01-91 to 03-31-91 in T.LOG:");
}

TEST(Explain, OneCommandSplitByItsDateDigitsIsShownPerWinner) {
  test::TempDir dir;
  // 0301 matches only the records of the first of March.
  SaveConfig("T", test::MarchConfig(
                      {{26, "FIRST"}, {27, "0301"}, {51, "EDIT"}, {52, "ED"}}));
  WriteFile("T.LOG",
            "9103010800000300  ED X\r\n"
            "9103020800000600  ED X\r\n");
  test::ModeResult r = RunMode({"--explain", "--config", "T"});
  EXPECT_EQ(
      r.out,
      "The 2 commands with the most time from 03-01-91 to 03-31-91 in T.LOG:\n"
      "\n"
      "\"ED X\": 0000:06 in 1 run\n"
      "  goes to category 2 (EDIT)\n"
      "  won by category 2 (EDIT), string 1, slot 52: \"ED\" at character 1\n"
      "  no other match string occurs in it\n"
      "\n"
      "\"ED X\": 0000:03 in 1 run\n"
      "  goes to category 1 (FIRST)\n"
      "  won by category 1 (FIRST), string 1, slot 27: \"0301\" through the date, time or "
      "elapsed digits (1 of 1 run)\n"
      "  also found, lost on table order:\n"
      "    category 2 (EDIT), string 1, slot 52: \"ED\" at character 1\n");
}

// A record too long to hold whose string lies past what is kept of it: it
// is named as the winner, with no place.
TEST(Explain, AWinnerPastTheHeadOfARecordTooLongToHold) {
  test::TempDir dir;
  SaveConfig("T", test::MarchConfig({{26, "DEEP"}, {27, "DEEPWORD"}}));
  WriteFile("T.LOG", "9103010800000500  X " + std::string(3 << 20, 'y') +
                         " deepword\r\n");
  test::ModeResult r = RunMode({"--explain", "--config", "T"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  goes to category 1 (DEEP)\n"
                       "  won by category 1 (DEEP), string 1, slot 27: "
                       "\"DEEPWORD\"\n"
                       "  no other match string occurs in it\n"),
            std::string::npos)
      << r.out;
}

TEST(Explain, AnEmptyOrMissingLogIsAFailure) {
  test::TempDir dir;
  SaveConfig("T", Rules());
  test::ModeResult r = RunMode({"--explain", "--config", "T"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tmxreport: FILE T.LOG CANNOT BE OPENED: NO SUCH FILE OR DIRECTORY\n");
  WriteFile("T.LOG", "9103010800\r\n");
  r = RunMode({"--explain", "--config", "T"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tmxreport: FILE T.LOG IS EMPTY\n");
  // Texts need no log.
  EXPECT_EQ(RunMode({"--explain", "--config", "T", "X"}).status, 0);
}

}  // namespace
}  // namespace tmx

namespace tmx {
namespace {

// Runs a mode as main runs it in a UTF-8 terminal, or in another.
test::ModeResult RunIn(bool utf8, std::vector<const char*> args) {
  args.insert(args.begin(), "tmxreport");
  CliOptions o = ParseCommandLine(static_cast<int>(args.size()), args.data());
  o.utf8 = utf8;
  test::ModeResult r;
  r.status = RunCommandLine(o, r.out, r.err);
  return r;
}

// The log and the configuration hold code page 437 (a is 0x8B, an accented
// e 0x82); a UTF-8 terminal is shown them as the screen shows them, and a
// text typed there is read in the code page. Printer files stay as they are.
TEST(CommandLine, AUtf8TerminalSeesTheLogsCharactersAsTheScreenShowsThem) {
  test::TempDir dir;
  SaveConfig("T", test::MarchConfig({{26, "CAF\x82S"},
                                     {27, "NA\x8BVE"},
                                     {28, "NA\x8BVE"},  // a repeat for --check
                                     {551, "NA\x8BVE"}}));
  WriteFile("T.LOG",
            "9103010800\r\n"
            "9103010812000100  VIM NA\x8BVE.TXT\r\n"
            "9103011000000200  CAF\x82 \x8BX\r\n");
  test::ModeResult r = RunIn(true, {"--explain", "--config", "T", "vim naïve.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n', r.out.find('\n') + 1) + 1),
            "\"VIM NAïVE.TXT\"\n  goes to category 1 (CAFéS)\n");
  // In another locale the bytes go out as the log holds them, and a typed
  // text is taken byte for byte.
  r = RunIn(false, {"--explain", "--config", "T", "vim na\x8Bve.txt"});
  EXPECT_NE(r.out.find("\"VIM NA\x8BVE.TXT\"\n  goes to category 1 (CAF\x82S)"),
            std::string::npos)
      << r.out;

  r = RunIn(true, {"--uncategorised", "--config", "T"});
  EXPECT_NE(r.out.find("\nCAFé  "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"CAFé ïX\""), std::string::npos) << r.out;
  r = RunIn(true, {"--check", "--config", "T"});
  EXPECT_NE(r.out.find("slot 28: \"NAïVE\" (category 1) repeats slot 27 \"NAïVE\""),
            std::string::npos)
      << r.out;
  for (const std::string& out :
       {RunIn(true, {"--uncategorised", "--config", "T"}).out,
        RunIn(true, {"--check", "--config", "T"}).out,
        RunIn(true, {"--explain", "--config", "T"}).out}) {
    for (unsigned char c : {0x82, 0x8B}) {
      EXPECT_EQ(out.find(static_cast<char>(c)), std::string::npos) << out;
    }
  }
  r = RunIn(true, {"--detail", "--config", "T", "--to", "LIST.TXT"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(test::ReadFile("LIST.TXT").find("VIM NA\x8BVE.TXT"),
            std::string::npos);
}

}  // namespace
}  // namespace tmx
