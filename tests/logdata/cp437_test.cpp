/*
 * Checks the conversions between code page 437 and UTF-8 against tables of cases. Towards the
 * terminal only the line feed stays a control code: a carriage return shows as a note and NUL as a
 * blank. Towards the code page an unknown character becomes one question mark, a broken sequence
 * one for each byte.
 */
#include "logdata/cp437.h"

#include <gtest/gtest.h>

namespace tmx {
namespace {

TEST(Cp437, LinesForAUtf8TerminalKeepTheirLineEndsAndShowTheRestAsTheScreen) {
  struct Case {
    std::string cp437;
    std::string utf8;
  };
  const Case cases[] = {
      {"NA\x8BVE.TXT\n", "NAïVE.TXT\n"},
      {"\xC9\xCD\xBB\n\xBA \xBA\n", "╔═╗\n║ ║\n"},
      {"TAB\tESC\x1B\r\n", "TAB○ESC←♪\n"},  // no control code reaches the terminal
      {std::string("NUL\0X", 5), "NUL X"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437LinesToUtf8(c.cp437), c.utf8);
}

TEST(Cp437, Utf8ArgumentsInTheCodePageWithAQuestionMarkForTheRest) {
  struct Case {
    const char* utf8;
    std::string cp437;
  };
  const Case cases[] = {
      {"naïve café", "na\x8Bve caf\x82"},
      {"½ ░ ü", "\xAB \xB0 \x81"},
      {"plain ASCII\t!", "plain ASCII\t!"},
      {"€ 中 😀 →", "? ? ? ?"},  // not in the code page (→ is a control code)
      {"bad \xC3 \xE2\x94 end", "bad ? ?? end"},  // broken sequences
      {"\xFF\xC3", "??"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8TextToCp437(c.utf8), c.cp437) << c.utf8;
    // A question mark no longer tells which character it replaced, so it cannot be converted back.
    if (c.cp437.find_first_of("?\t") == std::string::npos) {
      EXPECT_EQ(Cp437TextToUtf8(c.cp437), c.utf8);  // and back
    }
  }
}

}  // namespace
}  // namespace tmx
