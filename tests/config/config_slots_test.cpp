/*
 * Pins the slot numbers of the configuration store and checks that settings, categories and search
 * strings share no slot and stay within it. Moving a slot would make existing files load into the
 * wrong places.
 */
#include "config/config_slots.h"

#include <gtest/gtest.h>

#include <set>

#include "config/config_store.h"

namespace tmx {
namespace {

// The numbers a configuration file prepared by hand relies on.
TEST(ConfigSlots, TheSlotMap) {
  EXPECT_EQ(CategoryNameSlot(1), 26);
  EXPECT_EQ(MatchStringSlot(1, 1), 27);
  EXPECT_EQ(MatchStringSlot(1, kEditedMatchStrings), 45);
  EXPECT_EQ(MatchStringSlot(1, kMatchStrings), 47);
  EXPECT_EQ(CategoryNameSlot(kCategories), 501);
  EXPECT_EQ(MatchStringSlot(kCategories, kMatchStrings), 522);
  EXPECT_EQ(SearchSlot(1), 551);
  EXPECT_EQ(SearchSlot(kSearchStrings), 570);
  // The usage list slot is the last setting, so the settings loop below covers it.
  EXPECT_EQ(kUsageListSlot, kSettingSlots);
}

TEST(ConfigSlots, NoSlotHoldsTwoThingsAndAllLieInTheStore) {
  std::set<int> used;
  auto use = [&](int slot) {
    // insert reports false for a number already in the set, which exposes an overlap.
    EXPECT_TRUE(used.insert(slot).second) << slot;
    EXPECT_GE(slot, 1);
    EXPECT_LE(slot, kSlotCount);
  };
  for (int k = 1; k <= kSettingSlots; ++k) use(k);
  for (int n = 1; n <= kCategories; ++n) {
    use(CategoryNameSlot(n));
    for (int j = 1; j <= kMatchStrings; ++j) use(MatchStringSlot(n, j));
  }
  for (int k = 1; k <= kSearchStrings; ++k) use(SearchSlot(k));
}

}  // namespace
}  // namespace tmx
