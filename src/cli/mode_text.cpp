/*
 * Builds the short phrases that the modes print, so a count, a command, a match string and a
 * category read alike in each.
 */
#include "cli/mode_text.h"

#include "config/config_slots.h"

namespace tmx {

std::string Runs(std::int64_t n) {
  return std::to_string(n) + (n == 1 ? " run" : " runs");
}

std::string CommandKey(std::string_view command) {
  if (command.size() <= kCommandShown) return std::string(command);
  return std::string(command.substr(0, kCommandShown)) + "...";
}

std::string DescribeEntry(const Matcher& table, const CfgSlots& cfg,
                          std::int32_t entry) {
  const MatchEntry& e = table.entries[static_cast<size_t>(entry)];
  // In the header's example slot 52 is string 1, so MatchStringSlot(2, 0) is 51; the entry must be
  // a real index.
  const int k = e.slot - MatchStringSlot(e.category, 0);
  return "category " + std::to_string(e.category) + " (" +
         cfg[CategoryNameSlot(e.category)] + "), string " + std::to_string(k) +
         ", slot " + std::to_string(e.slot) + ": \"" + e.text + "\"";
}

std::string DescribeCategory(const CfgSlots& cfg, int category) {
  if (category == 0) return "* NO CATEGORY *";
  return "category " + std::to_string(category) + " (" +
         cfg[CategoryNameSlot(category)] + ")";
}

}  // namespace tmx
