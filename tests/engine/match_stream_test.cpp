#include "engine/match_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tmx {
namespace {

struct Fed {
  std::int32_t first;
  std::uint32_t mask;
};

// Feeds the pieces and asks both questions at `length`.
Fed Feed(MatchStream& s, const Matcher& m,
         const std::vector<std::string>& pieces, std::int64_t length) {
  StartMatchStream(s, m);
  for (const std::string& p : pieces) FeedMatchStream(s, p);
  return Fed{MatchStreamFirst(s, length), MatchStreamMask(s, length)};
}

// A record too long to hold ends in blanks and NUL bytes that are no part
// of its normalised text: a string reaching into them does not count, one
// that ends before them does, wherever the pieces are cut; a run of NUL
// bytes (taken a word at a time) is part of the text before that end.
TEST(MatchStream, WhatOccursWithinTheNormalisedLengthCounts) {
  const std::string nuls(40, '\0');
  struct Case {
    std::vector<std::string> strings;
    std::vector<std::string> pieces;
    std::int64_t length;
    std::int32_t first;
    std::uint32_t mask;
  };
  const std::vector<Case> cases = {
      {{"WORD ", "WORD"}, {"RUN WORD", "   "}, 8, 1, 0b10},
      {{"WORD ", "WORD"}, {"RUN WORD", " X  "}, 10, 0, 0b11},
      {{"EXCEL", "WORD"}, {"RUN W", "O", "RD E", "XCE", "L"}, 14, 0, 0b11},
      {{"EXCEL", "WORD"}, {"RUN WORD EXCE", "L"}, 13, 1, 0b10},  // cut short
      {{"AB", "B"}, {"A" + nuls + "B"}, 42, 1, 0b10},  // NULs between A and B
      {{"AB", "B"}, {"XA", nuls, nuls, "B"}, 83, 1, 0b10},
      {{std::string("A\0\0B", 4)}, {"A", std::string(2, '\0'), "B  "}, 4, 0, 0b1},
      {{"HAY", "NEEDLE"}, {nuls, "NEED", "LE", nuls}, 46, 1, 0b10},
      {{"HAY", "NEEDLE"}, {nuls, nuls}, 0, kNoMatch, 0},
      {{"X", "", "X"}, {"ABC"}, 3, 1, 0b010},  // an empty string everywhere
      {{"X", "Y", "X"}, {"AXC"}, 3, 0, 0b101},  // a text twice: both entries
  };
  MatchStream s;
  for (const Case& c : cases) {
    Matcher m;
    BuildMatcher(c.strings, m);
    for (bool dense : {true, false}) {
      m.dense = dense;  // false: the string-by-string way
      const Fed got = Feed(s, m, c.pieces, c.length);
      EXPECT_EQ(got.first, c.first) << c.pieces[0] << " dense " << dense;
      EXPECT_EQ(got.mask, c.mask) << c.pieces[0] << " dense " << dense;
    }
  }
}

// A stream started afresh forgets the record before, also for a matcher
// of other strings.
TEST(MatchStream, AFreshStartForgetsTheRecordBefore) {
  Matcher words, other;
  BuildMatcher(std::vector<std::string>{"WORD", "EXCEL"}, words);
  BuildMatcher(std::vector<std::string>{"VI", "EMACS", "NANO"}, other);
  MatchStream s;
  EXPECT_EQ(Feed(s, words, {"RUN EXCEL WORD"}, 14).mask, 0b11u);
  EXPECT_EQ(Feed(s, words, {"RUN NOTHING"}, 11).first, kNoMatch);
  EXPECT_EQ(Feed(s, other, {"NANO X"}, 6).mask, 0b100u);
  EXPECT_EQ(Feed(s, words, {"EXCEL"}, 5).first, 1);
  std::vector<std::int32_t> entries;
  MatchStreamEntries(s, 5, entries);
  EXPECT_EQ(entries, (std::vector<std::int32_t>{1}));
}

}  // namespace
}  // namespace tmx
