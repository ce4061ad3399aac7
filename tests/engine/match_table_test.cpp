#include "engine/match_table.h"

#include <gtest/gtest.h>

#include <random>

#include "config/config_slots.h"
#include "logdata/log_reader.h"

namespace tmx {
namespace {

CfgSlots WithMatches(
    const std::vector<std::pair<int, std::vector<std::string>>>& cats) {
  CfgSlots cfg;
  for (const auto& [k, strings] : cats) {
    for (size_t i = 0; i < strings.size(); ++i)
      cfg[MatchStringSlot(k, static_cast<int>(i) + 1)] = strings[i];
  }
  return cfg;
}

TEST(MatchTable, TakesNonEmptyStringsInCategoryAndSlotOrder) {
  CfgSlots cfg = WithMatches({{2, {"WP", "", " ", "ED "}}, {1, {"VIM"}}});
  cfg[MatchStringSlot(3, 20)] =
      "HAND";  // the two slots only a hand-made file fills
  cfg[MatchStringSlot(3, 21)] = "MADE";
  cfg[MatchStringSlot(3, kMatchStrings) + 1] = "NOT READ";
  MatchTable t;
  BuildMatchTable(cfg, t);
  std::vector<std::pair<std::string, int>> got;
  for (const auto& e : t.entries) got.emplace_back(e.text, e.category);
  EXPECT_EQ(got,
            (std::vector<std::pair<std::string, int>>{
                {"VIM", 1}, {"WP", 2}, {"ED ", 2}, {"HAND", 3}, {"MADE", 3}}));
}

TEST(MatchTable, TheLowestCategoryWithAMatchingStringWins) {
  MatchTable t;
  BuildMatchTable(WithMatches({{2, {"WP"}},
                               {5, {"REPORT"}},
                               {7, {"91"}},
                               {9, {"ED "}},
                               {10, {"A,B"}}}),
                  t);
  struct Case {
    const char* record;
    int category;
  };
  for (const Case& c : std::vector<Case>{
           {"9103150812000145  WP REPORT.DOC", 2},
           {"9103150812000145  REPORT WP.DOC", 2},
           {"8803150812000145  REPORT.DOC", 5},
           {"9103150812000145  LS", 7},  // through the date digits
           {"8803150812000145  ED  X", 9},
           {"8803150812000145  ED", 0},  // the trailing blank is part of it
           {"8803150812000145  COPY A", 0},
           {"880315081200014", 0},
           {"", 0},
       }) {
    EXPECT_EQ(Classify(t, c.record), c.category) << c.record;
  }
}

// The automaton must agree with the plain rule: for each string in table
// order, does it occur in the text? Random strings over a small alphabet make
// overlaps, shared prefixes and suffix chains common; the shortest length
// varies so that the start filter works on pairs, threes and fours.
TEST(MatchTable, AgreesWithPlainSearchOnRandomInput) {
  std::mt19937 rng(42);
  const std::string alphabet = "AB1 ";
  auto random = [&](int minLen, int maxLen) {
    std::string s(minLen + rng() % (maxLen - minLen + 1), 'A');
    for (char& c : s) c = alphabet[rng() % alphabet.size()];
    return s;
  };
  for (int round = 0; round < 200; ++round) {
    CfgSlots cfg;
    for (int k = 1; k <= 20; ++k) {
      for (int j = 0; j < 3; ++j) {
        if (rng() % 3 == 0)
          cfg[MatchStringSlot(k, j + 1)] = random(1 + round % 4, 6);
      }
    }
    MatchTable t;
    BuildMatchTable(cfg, t);
    for (int n = 0; n < 20; ++n) {
      std::string text = random(1, 70);
      size_t limit = rng() % 20;
      std::int32_t expected = kNoMatch;
      std::int32_t expectedBefore = kNoMatch;
      for (size_t i = t.entries.size(); i-- > 0;) {
        size_t pos = text.find(t.entries[i].text);
        if (pos != std::string::npos) {
          expected = static_cast<std::int32_t>(i);
          if (pos < limit) expectedBefore = static_cast<std::int32_t>(i);
        }
      }
      ASSERT_EQ(FirstMatch(t, text), expected) << text;
      std::string padded = text + std::string(kRecordPadding, 'B');
      ASSERT_EQ(
          FirstMatchPadded(t, std::string_view(padded.data(), text.size())),
          expected)
          << text;
      ASSERT_EQ(FirstMatchStartingBefore(t, text, limit), expectedBefore)
          << text << " limit " << limit;
    }
  }
}

// The search through the start filter finds what the automaton finds: the
// bytes past the text's end never count, whatever they hold; strings that
// share their first bytes are compared in table order.
TEST(MatchTable, StartFilterFindsTheLowestStringOnly) {
  struct Case {
    std::vector<std::string> strings;
    std::string text;
    std::int32_t first;
  };
  const std::vector<Case> cases = {
      {{"WORD", "EXCEL"}, "COPY A.TXT B.TXT", kNoMatch},
      {{"WORD", "EXCEL"}, "RUN EXCEL WORD", 0},
      {{"WORD", "EXCEL"}, "RUN EXCEL", 1},
      {{"WORD", "EXCEL"}, "WOR", kNoMatch},  // "D" only in the padding
      {{"WORDS", "WORD"}, "WORDX", 1},       // same first bytes, first too long
      {{"WORDS", "WORD"}, "A WORDS", 0},
      {{"WP", "EXCEL"}, "XWP", 0},  // shortest of two: pairs
      {{"WP", "EXCEL"}, "XW", kNoMatch},
      {{"W", "EXCEL"}, "AW", 0},       // a one-byte string: no filter
      {{"WORD  "}, "WORD", kNoMatch},  // stored blanks count
      {{"WORD  "}, "WORD  X", 0},
  };
  for (const Case& c : cases) {
    CfgSlots cfg;
    for (size_t i = 0; i < c.strings.size(); ++i) cfg[27 + i] = c.strings[i];
    MatchTable t;
    BuildMatchTable(cfg, t);
    std::string padded = c.text + "D" + std::string(kRecordPadding, ' ');
    EXPECT_EQ(
        FirstMatchPadded(t, std::string_view(padded.data(), c.text.size())),
        c.first)
        << c.text;
    EXPECT_EQ(FirstMatch(t, c.text), c.first) << c.text;
  }
}

TEST(MatchTable, HugeHandMadeStringsFallBackToPlainSearch) {
  CfgSlots cfg;
  for (int k = 1; k <= 20; ++k) {
    for (int j = 0; j < 21; ++j) {
      std::string s(2000, static_cast<char>('A' + j));
      s += static_cast<char>('0' + k % 10);
      cfg[MatchStringSlot(k, j + 1)] = s;
    }
  }
  cfg[MatchStringSlot(20, 21)] = "NEEDLE";
  MatchTable t;
  BuildMatchTable(cfg, t);
  EXPECT_EQ(t.entries.size(), 420u);  // every entry counts, none cut at 400
  EXPECT_FALSE(t.dense);
  EXPECT_EQ(Classify(t, "9103150812000145  HAY NEEDLE HAY"), 20);
}

}  // namespace
}  // namespace tmx

namespace tmx {
namespace {

TEST(MatchTable, EntriesKnowTheirSlotAndEveryOneInATextIsFound) {
  CfgSlots cfg =
      WithMatches({{1, {"DOC", "", "91"}}, {2, {"WP", "DOC"}}, {5, {"X"}}});
  MatchTable t;
  BuildMatchTable(cfg, t);
  std::vector<int> slots;
  for (const auto& e : t.entries) slots.push_back(e.slot);
  EXPECT_EQ(slots, (std::vector<int>{27, 29, 52, 53, 127}));

  const std::string text = "9103150812000145  WP REPORT.DOC";
  std::vector<EntryHit> hits;
  EntriesIn(t, text, 18, text.size(), hits);
  struct Hit {
    std::int32_t entry;
    size_t first;
    bool atOrAfter;
    bool operator==(const Hit&) const = default;
  };
  auto got = [&] {
    std::vector<Hit> v;
    for (const EntryHit& h : hits) v.push_back({h.entry, h.first, h.atOrAfter});
    return v;
  };
  // In table order, the repeated DOC as well; 91 only in the date digits.
  EXPECT_EQ(got(),
            (std::vector<Hit>{
                {0, 28, true}, {1, 0, false}, {2, 18, true}, {3, 28, true}}));
  // Only what starts before the limit.
  EntriesIn(t, text, 18, 18, hits);
  EXPECT_EQ(got(), (std::vector<Hit>{{1, 0, false}}));
  EntriesIn(t, "X91 X", 2, 5, hits);
  EXPECT_EQ(got(), (std::vector<Hit>{{1, 1, false}, {4, 0, true}}));
}

}  // namespace
}  // namespace tmx

namespace tmx {
namespace {

TEST(MatchTable, EntriesInFindsWhatAPlainSearchFinds) {
  std::mt19937 rng(5);
  const std::string letters = "AB1 ";
  auto randomText = [&](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += letters[rng() % letters.size()];
    return s;
  };
  for (int round = 0; round < 200; ++round) {
    CfgSlots cfg;
    for (int i = 0; i < 12; ++i) {
      std::string s = randomText(1 + rng() % 3);
      if (s.find_first_not_of(' ') == std::string::npos) s = "A";
      cfg[25 * (1 + static_cast<int>(rng() % 20)) + 2 +
          static_cast<int>(rng() % 21)] = s;
    }
    MatchTable t;
    BuildMatchTable(cfg, t);
    const std::string text = randomText(rng() % 30);
    const size_t from = rng() % 20;
    const size_t limit = rng() % 32;
    std::vector<EntryHit> expected;
    for (size_t i = 0; i < t.entries.size(); ++i) {
      EntryHit h{static_cast<std::int32_t>(i), std::string::npos, false};
      for (size_t p = text.find(t.entries[i].text);
           p != std::string::npos && p < limit;
           p = text.find(t.entries[i].text, p + 1)) {
        h.first = std::min(h.first, p);
        if (p >= from) h.atOrAfter = true;
      }
      if (h.first != std::string::npos) expected.push_back(h);
    }
    for (bool dense : {true, false}) {
      t.dense = t.dense && dense;  // false: the string-by-string way
      std::vector<EntryHit> hits;
      EntriesIn(t, text, from, limit, hits);
      ASSERT_EQ(hits.size(), expected.size()) << text;
      for (size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].entry, expected[i].entry) << text;
        EXPECT_EQ(hits[i].first, expected[i].first) << text;
        EXPECT_EQ(hits[i].atOrAfter, expected[i].atOrAfter)
            << text << " from " << from;
      }
    }
  }
}

}  // namespace
}  // namespace tmx
