#include "engine/matcher.h"

#include "engine/match_stream.h"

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

TEST(Matcher, TakesNonEmptyStringsInCategoryAndSlotOrder) {
  CfgSlots cfg = WithMatches({{2, {"WP", "", " ", "ED "}}, {1, {"VIM"}}});
  cfg[MatchStringSlot(3, 20)] =
      "HAND";  // the two slots only a hand-made file fills
  cfg[MatchStringSlot(3, 21)] = "MADE";
  cfg[MatchStringSlot(3, kMatchStrings) + 1] = "NOT READ";
  Matcher t;
  BuildCategoryMatcher(cfg, t);
  std::vector<std::pair<std::string, int>> got;
  for (const auto& e : t.entries) got.emplace_back(e.text, e.category);
  EXPECT_EQ(got,
            (std::vector<std::pair<std::string, int>>{
                {"VIM", 1}, {"WP", 2}, {"ED ", 2}, {"HAND", 3}, {"MADE", 3}}));
}

TEST(Matcher, TheLowestCategoryWithAMatchingStringWins) {
  Matcher t;
  BuildCategoryMatcher(WithMatches({{2, {"WP"}},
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
TEST(Matcher, AgreesWithPlainSearchOnRandomInput) {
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
    Matcher t;
    BuildCategoryMatcher(cfg, t);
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
TEST(Matcher, StartFilterFindsTheLowestStringOnly) {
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
    Matcher t;
    BuildCategoryMatcher(cfg, t);
    std::string padded = c.text + "D" + std::string(kRecordPadding, ' ');
    EXPECT_EQ(
        FirstMatchPadded(t, std::string_view(padded.data(), c.text.size())),
        c.first)
        << c.text;
    EXPECT_EQ(FirstMatch(t, c.text), c.first) << c.text;
  }
}

TEST(Matcher, HugeHandMadeStringsFallBackToPlainSearch) {
  CfgSlots cfg;
  for (int k = 1; k <= 20; ++k) {
    for (int j = 0; j < 21; ++j) {
      std::string s(2000, static_cast<char>('A' + j));
      s += static_cast<char>('0' + k % 10);
      cfg[MatchStringSlot(k, j + 1)] = s;
    }
  }
  cfg[MatchStringSlot(20, 21)] = "NEEDLE";
  Matcher t;
  BuildCategoryMatcher(cfg, t);
  EXPECT_EQ(t.entries.size(), 420u);  // every entry counts, none cut at 400
  EXPECT_FALSE(t.dense);
  EXPECT_EQ(Classify(t, "9103150812000145  HAY NEEDLE HAY"), 20);
}

}  // namespace
}  // namespace tmx

namespace tmx {
namespace {

TEST(Matcher, EntriesKnowTheirSlotAndEveryOneInATextIsFound) {
  CfgSlots cfg =
      WithMatches({{1, {"DOC", "", "91"}}, {2, {"WP", "DOC"}}, {5, {"X"}}});
  Matcher t;
  BuildCategoryMatcher(cfg, t);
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

TEST(Matcher, EntriesInFindsWhatAPlainSearchFinds) {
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
    Matcher t;
    BuildCategoryMatcher(cfg, t);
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

namespace tmx {
namespace {

// A matcher of one string asks it with the search made for short texts.
bool OneFound(std::string_view text, const std::string& search) {
  Matcher m;
  BuildMatcher(std::vector<std::string>{search}, m);
  return MatchMask(m, text) != 0;
}

bool Found(std::string_view text, std::string_view search) {
  return text.find(search) != std::string_view::npos;
}

// The search of one string looks at 16 places a step and at the last 16
// once more, so the cases put matches and near-misses on both sides of
// those edges.
TEST(Matcher, OneStringAgreesWithFindOnTheEdges) {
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
    EXPECT_EQ(OneFound(c.text, c.search), c.found)
        << c.text << " / " << c.search;
  }
}

// Every length of text up to 70 and of search up to 5 over a small alphabet,
// so matches land on every place and near-misses are common.
TEST(Matcher, OneStringAgreesWithFindOnRandomTexts) {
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
        ASSERT_EQ(OneFound(text, search), expected)
            << text << " / " << search;
      }
    }
  }
  EXPECT_GT(found, 1000);  // the draw gives both answers often
}

}  // namespace
}  // namespace tmx

namespace tmx {
namespace {

// The naive rule every answer must agree with: std::string_view::find per
// string, in table order.
struct Naive {
  const std::vector<std::string>& strings;

  // The first string in table order with an occurrence starting before limit.
  std::int32_t First(std::string_view text,
                     size_t limit = std::string_view::npos) const {
    for (size_t i = 0; i < strings.size(); ++i) {
      const size_t at = text.find(strings[i]);
      if (at != std::string_view::npos && at < limit)
        return static_cast<std::int32_t>(i);
    }
    return kNoMatch;
  }
  std::vector<std::int32_t> All(std::string_view text) const {
    std::vector<std::int32_t> all;
    for (size_t i = 0; i < strings.size(); ++i) {
      if (text.find(strings[i]) != std::string_view::npos)
        all.push_back(static_cast<std::int32_t>(i));
    }
    return all;
  }
  std::uint32_t Mask(std::string_view text) const {
    std::uint32_t mask = 0;
    for (std::int32_t i : All(text)) mask |= std::uint32_t{1} << i;
    return mask;
  }
  // Where each string first starts before limit, and whether it also
  // starts at or after from.
  std::vector<EntryHit> Hits(std::string_view text, size_t from,
                             size_t limit) const {
    std::vector<EntryHit> hits;
    for (size_t i = 0; i < strings.size(); ++i) {
      EntryHit h{static_cast<std::int32_t>(i), std::string::npos, false};
      for (size_t p = text.find(strings[i]); p != std::string::npos && p < limit;
           p = text.find(strings[i], p + 1)) {
        h.first = std::min(h.first, p);
        if (p >= from) h.atOrAfter = true;
      }
      if (h.first != std::string::npos) hits.push_back(h);
    }
    return hits;
  }
};

// Random strings and texts over a few bytes, blanks and NUL included, so
// that overlaps, shared prefixes and suffix chains are common.
struct Draw {
  std::mt19937 rng;
  std::string alphabet{"AB \0C\xBA", 6};

  size_t Below(size_t n) { return n == 0 ? 0 : rng() % n; }
  std::string Bytes(size_t n) {
    std::string s(n, 'A');
    for (char& c : s) c = alphabet[Below(alphabet.size())];
    return s;
  }
  // 1..400 strings (half the time at most 32, for the masks): mostly short,
  // some long, a third grown from or cut out of an earlier one, now and
  // then an empty one.
  std::vector<std::string> Strings(size_t shortest) {
    const size_t n = 1 + Below(Below(2) == 0 ? kMaskEntries : 400);
    std::vector<std::string> strings;
    for (size_t i = 0; i < n; ++i) {
      std::string s;
      if (!strings.empty() && Below(3) == 0) {
        s = strings[Below(strings.size())];
        s = Below(2) == 0 ? s + Bytes(1 + Below(3)) : s.substr(0, 1 + Below(s.size()));
      } else {
        s = Bytes(Below(8) == 0 ? 10 + Below(50) : 1 + Below(4));
      }
      if (s.size() < shortest) s += Bytes(shortest - s.size());
      if (Below(300) == 0) s.clear();
      strings.push_back(s);
    }
    return strings;
  }
  // A text with some of the strings in it, then blanks and NUL bytes as a
  // record too long to hold has them before its normalised end.
  std::string Text(const std::vector<std::string>& strings) {
    std::string text;
    const size_t parts = Below(Below(10) == 0 ? 60 : 12);
    for (size_t i = 0; i < parts; ++i) {
      text += Below(2) == 0 ? strings[Below(strings.size())] : Bytes(Below(12));
    }
    for (size_t i = Below(20); i > 0; --i) text += Below(2) == 0 ? ' ' : '\0';
    return text;
  }
};

size_t NormalisedLength(const std::string& text) {
  size_t n = text.size();
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
  return n;
}

void ExpectSameHits(const std::vector<EntryHit>& got,
                    const std::vector<EntryHit>& want, const std::string& text) {
  ASSERT_EQ(got.size(), want.size()) << text;
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].entry, want[i].entry) << text;
    ASSERT_EQ(got[i].first, want[i].first) << text;
    ASSERT_EQ(got[i].atOrAfter, want[i].atOrAfter) << text;
  }
}

// The whole-text questions on the normalised text, the padded one with
// padding that could complete a string.
void CheckWhole(const Matcher& m, const Naive& naive, Draw& draw,
                const std::string& text) {
  ASSERT_EQ(FirstMatch(m, text), naive.First(text)) << text;
  const std::string padded = text + draw.Bytes(kRecordPadding);
  ASSERT_EQ(FirstMatchPadded(m, std::string_view(padded.data(), text.size())),
            naive.First(text))
      << text;
  const size_t limit = draw.Below(text.size() + 2);
  ASSERT_EQ(FirstMatchStartingBefore(m, text, limit), naive.First(text, limit))
      << text << " limit " << limit;
  if (m.entries.size() <= kMaskEntries) {
    ASSERT_EQ(MatchMask(m, text), naive.Mask(text)) << text;
    ASSERT_EQ(MatchMaskPadded(m, std::string_view(padded.data(), text.size())),
              naive.Mask(text))
        << text;
  }
  const size_t from = draw.Below(text.size() + 2);
  std::vector<EntryHit> hits;
  EntriesIn(m, text, from, limit, hits);
  ExpectSameHits(hits, naive.Hits(text, from, limit), text);
}

// The same text fed as a stream in random pieces, trailing blanks and NUL
// bytes included; what occurs within the normalised length counts.
void CheckStream(MatchStream& s, const Matcher& m, const Naive& naive,
                 Draw& draw, const std::string& text) {
  const std::int64_t length = static_cast<std::int64_t>(NormalisedLength(text));
  const std::string_view normal(text.data(), static_cast<size_t>(length));
  StartMatchStream(s, m);
  for (size_t at = 0; at < text.size();) {
    const size_t n = std::min(text.size() - at, draw.Below(40));
    FeedMatchStream(s, std::string_view(text).substr(at, n));
    at += n;
  }
  ASSERT_EQ(MatchStreamFirst(s, length), naive.First(normal)) << text;
  std::vector<std::int32_t> entries;
  MatchStreamEntries(s, length, entries);
  ASSERT_EQ(entries, naive.All(normal)) << text;
  if (m.entries.size() <= kMaskEntries) {
    ASSERT_EQ(MatchStreamMask(s, length), naive.Mask(normal)) << text;
  }
}

// Both questions, over whole texts and over streams, for the automaton and
// for the string-by-string way of strings too large for a table, must give
// exactly what the naive rule gives.
TEST(Matcher, GivesWhatFindPerStringGivesOnRandomSetsAndTexts) {
  Draw draw{std::mt19937(2026)};
  MatchStream stream;  // one for every round: a fresh start forgets all
  for (int round = 0; round < 240; ++round) {
    const std::vector<std::string> strings = draw.Strings(1 + round % 4);
    const Naive naive{strings};
    Matcher m;
    BuildMatcher(strings, m);
    ASSERT_TRUE(m.dense);
    for (bool dense : {true, false}) {
      m.dense = dense;  // false: the string-by-string way
      for (int n = 0; n < 12; ++n) {
        const std::string text = draw.Text(strings);
        const std::string normal = text.substr(0, NormalisedLength(text));
        CheckWhole(m, naive, draw, normal);
        CheckStream(stream, m, naive, draw, text);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace tmx
