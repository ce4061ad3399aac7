// The command text of a record: whatever bytes a command line holds, the
// report's reader reads back one record with exactly the stand-in text.
#include "logger/command_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logger/import.h"
#include "logger/import_bash.h"
#include "logger/log_file.h"
#include "logger/log_record.h"
#include "logger/logger_test_support.h"
#include "support/test_support.h"

namespace tmx::logger {
namespace {

using test::ReadLog;

// A piece of a command line and the code page 437 text it must give.
struct Token {
  std::string utf8, text;
};

// One token per byte value: ASCII as itself or its stand-in, a byte that
// cannot begin a character alone, a lead byte followed by an "x" that cannot
// continue it (so it never joins its neighbour into a character).
Token ByteToken(int b) {
  const char c = static_cast<char>(b);
  if (b < 0x20 || b == 0x7F) return {std::string(1, c), " "};
  if (b == ',') return {",", ";"};
  if (b == '"') return {"\"", "'"};
  if (b < 0x80) return {std::string(1, c), std::string(1, c)};
  if (b < 0xC0) return {std::string(1, c), "?"};
  return {std::string(1, c) + "x", "?x"};
}

// Whole characters: in code page 437, without a place there, C1 controls.
const std::vector<Token> kCharTokens = {
    {"\u00e9", "\x82"}, {"\u03a9", "\xea"}, {"\u00a0", "\xff"},
    {"\u20ac", "?"},    {"\U0001F600", "?"}, {"\u0085", " "},
    {"\u009b", " "},    {"\u2192", "?"},     {"\u263a", "?"},
};

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string Trimmed(const std::string& s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

bool IsStructureOrControl(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == ',' || c == '"';
}

TEST(CommandTextTest, EveryByteValueReadsBackAsItsStandInInOneRecord) {
  test::SetTimeZone("UTC0");
  tmx::test::TempDir dir;
  tmx::test::Rng rng{0x5eed1234};
  std::vector<std::string> want;  // each record's command, as read back
  std::string log;
  for (int b = 0; b < 256; ++b) {
    for (int trial = 0; trial < 8; ++trial) {
      std::string utf8, text;
      const int length = 1 + rng.Below(40);
      const int at = rng.Below(length);
      for (int i = 0; i < length; ++i) {
        const int pick = rng.Below(256 + static_cast<int>(kCharTokens.size()));
        const Token t = i == at     ? ByteToken(b)
                        : pick < 256 ? ByteToken(pick)
                                     : kCharTokens[pick - 256];
        utf8 += t.utf8;
        text += t.text;
      }
      text = Trimmed(text);
      SCOPED_TRACE(::testing::Message() << "byte " << b << " trial " << trial);
      EXPECT_EQ(CommandText(utf8), text);
      const auto line = RunRecordLine(1773562320 + b * 60, 5, utf8);
      ASSERT_EQ(line.has_value(), !text.empty());
      if (!line) continue;
      for (std::size_t i = 0; i + 2 < line->size(); ++i)
        ASSERT_FALSE(IsStructureOrControl((*line)[i])) << i;
      log += *line;
      want.push_back(Upper(text));
    }
  }
  tmx::test::WriteFile("LOG", log);
  const auto got = ReadLog("LOG");
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].kind, RecordKind::Run) << i;
    EXPECT_EQ(got[i].command, want[i]) << i;
    EXPECT_EQ(got[i].elapsed, 5) << i;
  }
}

// Lines that made a report lose time, invent a 99:59:59 run or a switch-on
// while commas and double quotes went into the log as they were.
struct AttackCase {
  std::string command, readBack;
};

const std::vector<AttackCase> kAttacks = {
    {"sed -e 's/a, \"/b/' x", "SED -E 'S/A; '/B/' X"},
    {"echo ,2612201000995959  mutt", "ECHO ;2612201000995959  MUTT"},
    {"printf %s, 2612201030", "PRINTF %S; 2612201030"},
    {"awk -F, '{print \"$1\"}' a.csv", "AWK -F; '{PRINT '$1'}' A.CSV"},
};

TEST(CommandTextTest, AttackLinesFromAHistoryStayOneRecordEach) {
  test::SetTimeZone("UTC0");
  tmx::test::TempDir dir;
  // A bash history: each attack between two ordinary commands, a minute
  // apart, so every command is estimated at 60 seconds but the last.
  std::string history;
  std::vector<std::string> want;
  std::time_t t = 1773562320;
  const auto add = [&](const std::string& command, const std::string& read) {
    history += "#" + std::to_string(t) + "\n" + command + "\n";
    want.push_back(read);
    t += 60;
  };
  add("ls", "LS");
  for (const AttackCase& c : kAttacks) {
    add(c.command, c.readBack);
    add("make", "MAKE");
  }
  ParsedEntries parsed = ParseBashHistory(history);
  EstimateElapsed(parsed, 600);
  ImportCounts counts;
  std::string error;
  ASSERT_TRUE(MergeIntoLog("LOG", parsed, false, counts, &error)) << error;
  const auto got = ReadLog("LOG");
  ASSERT_EQ(got.size(), want.size());
  std::int64_t total = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].kind, RecordKind::Run) << i;
    EXPECT_EQ(got[i].command, want[i]) << i;
    total += got[i].elapsed;
  }
  EXPECT_EQ(total, 60 * static_cast<std::int64_t>(want.size() - 1));

  // `tmxlog run` makes the same record of each.
  for (const AttackCase& c : kAttacks) {
    ::unlink("LOG");
    ASSERT_TRUE(AppendLine("LOG", *RunRecordLine(t, 7, c.command), &error));
    const auto one = ReadLog("LOG");
    ASSERT_EQ(one.size(), 1u) << c.command;
    EXPECT_EQ(one[0].command, c.readBack);
    EXPECT_EQ(one[0].elapsed, 7);
  }
}

}  // namespace
}  // namespace tmx::logger
