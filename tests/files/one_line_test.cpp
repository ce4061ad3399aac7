/*
 * Checks that OneLine turns control characters into visible escapes and leaves other text alone.
 */
#include "files/one_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tmx {
namespace {

TEST(OneLineTest, ControlCharactersAreShownEscaped) {
  struct Case {
    std::string message, shown;
  };
  // C1 controls are escaped byte by byte, while C2 A0, just past their range, stays. The literal
  // is split because "\x9b31" would read as one escape.
  const std::vector<Case> cases = {
      {"FILE a.log IS EMPTY", "FILE a.log IS EMPTY"},
      {"FILE a\nb.log IS EMPTY", "FILE a\\nb.log IS EMPTY"},
      {"x\r\ny\tz", "x\\r\\ny\\tz"},
      {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"caf\xc3\xa9 \xe2\x88\x91", "caf\xc3\xa9 \xe2\x88\x91"},  // UTF-8 stays
      {"\xc2\x9b" "31m \xc2\x85", "\\xc2\\x9b31m \\xc2\\x85"},      // C1
      {"\xc2", "\xc2"},
      {"\xc2\xa0", "\xc2\xa0"},
  };
  for (const Case& c : cases) EXPECT_EQ(OneLine(c.message), c.shown);
}

}  // namespace
}  // namespace tmx
