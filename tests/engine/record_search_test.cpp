#include "engine/record_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tmx {
namespace {

bool Found(std::string_view text, std::string_view search) {
  return text.find(search) != std::string_view::npos;
}

// The search looks at 16 places a step and at the last 16 once more, so the
// cases put matches and near-misses on both sides of those edges.
TEST(RecordSearch, AgreesWithFindOnTheEdges) {
  const std::string a15(15, 'A'), a16(16, 'A'), a31(31, 'A'), a32(32, 'A');
  struct Case {
    std::string text;
    std::string search;
    bool found;
  };
  const std::vector<Case> cases = {
      {"", "", true},
      {"ABC", "", true},
      {"", "A", false},
      {"AB", "ABC", false},  // longer than the text
      {"ABC", "ABC", true},  // one place only
      {"ABD", "ABC", false},
      {"9103150812000145  WP X", "WP", true},
      {"9103150812000145  WP X", "91", true},   // the date digits count too
      {"9103150812000145  WP X", "wp", false},  // no case folding
      {a15 + "B", "B", true},                   // 16 places, match on the last
      {a16 + "B", "B", true},                   // 17 places: in the tail
      {"B" + a16, "B", true},                   // on the first place
      {a31 + "B", "B", true},
      {a32 + "B", "B", true},  // 33 places: the tail again
      {a32, "B", false},
      {a32 + "AB", "AAB", true},
      {a32 + "AC", "AAB", false},
      {a16 + "AXB" + a16, "AYB", false},  // first and last match, middle not
      {a16 + "AYB" + a16, "AYB", true},
      {a15 + "XY", "XYZ", false},  // cut off by the end
      {std::string(40, 'X') + "\xBA\xCD", "\xBA\xCD", true},  // bytes above 127
      {std::string(40, '\xBA'), "\xBA\xBA\xCD", false},
      {a16 + "WORD" + a16, "WORDPROCESSOR", false},
      {"LONG TEXT " + std::string(60, '-') + " WORDPROCESSOR", "WORDPROCESSOR",
       true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Found(c.text, c.search), c.found) << c.text << " / " << c.search;
    EXPECT_EQ(RecordContains(c.text, c.search), c.found)
        << c.text << " / " << c.search;
  }
}

// Every length of text up to 70 and of search up to 5 over a small alphabet,
// so matches land on every place and near-misses are common.
TEST(RecordSearch, AgreesWithFindOnRandomTexts) {
  std::mt19937 rng(12);
  const std::string_view alphabet = "AB\xBA";
  auto random = [&](size_t n) {
    std::string s(n, 'A');
    for (char& c : s) c = alphabet[rng() % alphabet.size()];
    return s;
  };
  int found = 0;
  for (size_t textLength = 0; textLength <= 70; ++textLength) {
    for (size_t searchLength = 1; searchLength <= 5; ++searchLength) {
      for (int round = 0; round < 40; ++round) {
        // A buffer longer than the view, so reading past the end would show.
        std::string buffer = random(textLength) + "BBBBBBBB";
        std::string_view text(buffer.data(), textLength);
        std::string search = random(searchLength);
        const bool expected = Found(text, search);
        found += expected;
        ASSERT_EQ(RecordContains(text, search), expected)
            << text << " / " << search;
      }
    }
  }
  EXPECT_GT(found, 1000);  // the draw gives both answers often
}

}  // namespace
}  // namespace tmx
