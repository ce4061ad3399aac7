// The spilling sort against std::stable_sort, with budgets so small that
// nearly every record goes to a run of its own and runs are merged in
// tiers; reading, absorbing and its scratch files.
#include "logger/spill_sort.h"

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "support/test_support.h"

namespace tmx::logger {
namespace {

using tmx::test::TempDir;

struct Rec {
  std::int64_t key;
  std::string text, data;
};

// Records with few keys and texts, so ties are many; data is the order of
// adding, and now and then long enough to cross the reading blocks.
std::vector<Rec> RandomRecords(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Rec> out;
  const char* texts[] = {"", "a", "ab", "b", "abc\0x"};
  for (std::size_t i = 0; i < n; ++i) {
    Rec r;
    r.key = static_cast<std::int64_t>(rng() % 7) - 3;
    r.text = std::string(texts[rng() % 5], rng() % 2 == 0 ? 1 : 0);
    r.data = std::to_string(i) + std::string(rng() % 50 == 0 ? 70000 : rng() % 40, 'd');
    out.push_back(r);
  }
  return out;
}

std::vector<Rec> ReadAll(const SpillSorter& s) {
  std::vector<Rec> out;
  SortedStream stream(s);
  SortedRecord r;
  while (stream.Next(r))
    out.push_back({r.key, std::string(r.text), std::string(r.data)});
  EXPECT_FALSE(stream.Failed());
  return out;
}

std::vector<Rec> Expected(std::vector<Rec> recs) {
  std::stable_sort(recs.begin(), recs.end(), [](const Rec& a, const Rec& b) {
    return std::tie(a.key, a.text) < std::tie(b.key, b.text);
  });
  return recs;
}

void ExpectSame(const std::vector<Rec>& got, const std::vector<Rec>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(got[i].key, want[i].key) << i;
    ASSERT_EQ(got[i].text, want[i].text) << i;
    ASSERT_EQ(got[i].data, want[i].data) << i;  // the stable order
  }
}

TEST(LoggerSpillSortTest, OrdersLikeAStableSortWhateverTheBudget) {
  TempDir dir;
  ::setenv("TMPDIR", dir.path().string().c_str(), 1);
  const struct {
    std::size_t budget, records;
    bool spills;
  } cases[] = {
      {1, 3000, true},        // a run per record: tiers of merges, the cap
      {600, 3000, true},      // a few records a run
      {64 * 1024, 3000, true},
      {kSortBudget, 3000, false},  // all in memory
      {1, 0, false},
      {1, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.budget);
    const std::vector<Rec> recs = RandomRecords(c.records, 11);
    SpillSorter s(c.budget);
    for (const Rec& r : recs) s.Add(r.key, r.text, r.data);
    std::string error;
    ASSERT_TRUE(s.Finish(&error)) << error;
    EXPECT_EQ(s.Count(), static_cast<std::int64_t>(c.records));
    EXPECT_EQ(!s.runs.empty(), c.spills);
    EXPECT_LE(s.runs.size(), 40u);  // merged as they pile up
    ExpectSame(ReadAll(s), Expected(recs));
    // A second read gives the same again.
    ExpectSame(ReadAll(s), Expected(recs));
  }
  ::unsetenv("TMPDIR");
}

TEST(LoggerSpillSortTest, TwoStreamsReadOneSorterEachOnItsOwn) {
  TempDir dir;
  ::setenv("TMPDIR", dir.path().string().c_str(), 1);
  const std::vector<Rec> recs = RandomRecords(500, 3);
  SpillSorter s(300);
  for (const Rec& r : recs) s.Add(r.key, r.text, r.data);
  ASSERT_TRUE(s.Finish(nullptr));
  const std::vector<Rec> want = Expected(recs);
  SortedStream a(s), b(s);
  SortedRecord ra, rb;
  // b runs ahead of a by one, as the elapsed estimate reads.
  ASSERT_TRUE(b.Next(rb));
  for (std::size_t i = 0; i < want.size(); ++i) {
    ASSERT_TRUE(a.Next(ra));
    EXPECT_EQ(ra.data, want[i].data);
    if (i + 1 < want.size()) {
      ASSERT_TRUE(b.Next(rb));
      EXPECT_EQ(rb.data, want[i + 1].data);
    }
  }
  EXPECT_FALSE(a.Next(ra));
  EXPECT_FALSE(b.Next(rb));
  ::unsetenv("TMPDIR");
}

TEST(LoggerSpillSortTest, AbsorbedRecordsCountAsAddedThen) {
  TempDir dir;
  ::setenv("TMPDIR", dir.path().string().c_str(), 1);
  const std::vector<Rec> recs = RandomRecords(900, 5);
  for (const std::size_t budget : {std::size_t{1}, std::size_t{2000}, kSortBudget}) {
    SCOPED_TRACE(budget);
    // 0-299 here, 300-599 in a part absorbed, 600-899 here again; a part
    // absorbed and then dropped leaves nothing.
    SpillSorter all(budget), part(budget), dropped(budget);
    for (std::size_t i = 0; i < 300; ++i)
      all.Add(recs[i].key, recs[i].text, recs[i].data);
    for (std::size_t i = 300; i < 600; ++i)
      part.Add(recs[i].key, recs[i].text, recs[i].data);
    all.Absorb(std::move(part));
    EXPECT_EQ(part.Count(), 0);
    for (std::size_t i = 600; i < 900; ++i)
      all.Add(recs[i].key, recs[i].text, recs[i].data);
    dropped.Add(1, "x", "gone");
    dropped = SpillSorter(budget);
    all.Absorb(std::move(dropped));
    ASSERT_TRUE(all.Finish(nullptr));
    EXPECT_EQ(all.Count(), 900);
    ExpectSame(ReadAll(all), Expected(recs));
  }
  ::unsetenv("TMPDIR");
}

std::size_t Entries(const std::string& dir) {
  std::size_t n = 0;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
    ::closedir(d);
  }
  return n;
}

TEST(LoggerSpillSortTest, ScratchFilesGoToTmpdirAndHaveNoName) {
  TempDir dir;
  const std::string scratch = dir.path().string() + "/scratch";
  ASSERT_EQ(::mkdir(scratch.c_str(), 0700), 0);
  ::setenv("TMPDIR", scratch.c_str(), 1);
  {
    SpillSorter s(100);
    for (int i = 0; i < 200; ++i) s.Add(200 - i, "t", "d");
    EXPECT_GT(s.runs.size(), 1u);
    EXPECT_EQ(Entries(scratch), 0u);  // open, but never seen by name
    ASSERT_TRUE(s.Finish(nullptr));
    EXPECT_EQ(ReadAll(s).front().key, 1);
  }
  // A TMPDIR that cannot take them: the sort fails in one line naming it.
  ::setenv("TMPDIR", (dir.path().string() + "/missing").c_str(), 1);
  SpillSorter s(100);
  for (int i = 0; i < 50; ++i) s.Add(i, "t", "d");
  std::string error;
  EXPECT_FALSE(s.Finish(&error));
  EXPECT_NE(error.find(dir.path().string() + "/missing"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  EXPECT_TRUE(ReadAll(s).empty());
  ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace tmx::logger
