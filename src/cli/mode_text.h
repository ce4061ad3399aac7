// The words the command-line modes share: a set of runs, a command, a match
// string and a category as --explain, --check and --uncategorised show them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/config_store.h"
#include "engine/matcher.h"

namespace tmx {

// The time and the count of a set of runs, as the modes show them.
struct RunTotal {
  std::int64_t seconds = 0;
  std::int64_t runs = 0;
  void Add(std::int64_t s) {
    seconds += s;
    ++runs;
  }
};

// "1 run", "2 runs".
std::string Runs(std::int64_t n);

// A command as the modes group and show it: whole, or its first 200
// characters and "..." when longer, so a log of endless lines cannot make
// the groups grow without bound.
inline constexpr size_t kCommandShown = 200;
std::string CommandKey(std::string_view command);

// "category 2 (WORDPROC), string 1, slot 52: \"WP\"" for an entry.
std::string DescribeEntry(const Matcher& table, const CfgSlots& cfg,
                          std::int32_t entry);

// The category's number and name, "* NO CATEGORY *" for 0.
std::string DescribeCategory(const CfgSlots& cfg, int category);

}  // namespace tmx
