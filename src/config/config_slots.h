// Which configuration slot holds what. The store itself gives the slots no
// meaning; every feature finds its values through these names.
#pragma once

namespace tmx {

// Slots 1 to 12: the report settings, field n of the settings screen editing
// slot n.
inline constexpr int kLogNameSlot = 1;       // the activity log's file name
inline constexpr int kStartDateSlot = 2;     // MM-DD-YY
inline constexpr int kEndDateSlot = 3;       // MM-DD-YY
inline constexpr int kPcWattsSlot = 4;       // number text
inline constexpr int kMonitorWattsSlot = 5;  // number text
inline constexpr int kPriceSlot = 6;         // dollars per kilowatt hour
inline constexpr int kExportNameSlot = 7;    // the delimited export's name
inline constexpr int kDelimiterSlot = 8;     // Commas or Tabs
inline constexpr int kLayoutSlot = 9;  // DATES/CATEGORIES or CATEGORY/DATES
inline constexpr int kTimeFormatSlot = 10;  // Seconds, Minutes or Hour:Minutes
inline constexpr int kSummarySlot = 11;     // Weekly, Monthly, Quarterly, Total
inline constexpr int kUsageListSlot = 12;   // Yes or No
inline constexpr int kSettingSlots = 12;

// Categories 1 to 20, each in a block of 25 slots: its name, then its match
// strings. The editor fills strings 1 to 19; 20 and 21 come only from a file
// prepared by hand, and the scan reads all 21.
inline constexpr int kCategories = 20;  // numbered 1..20; 0 is no category
inline constexpr int kEditedMatchStrings = 19;
inline constexpr int kMatchStrings = 21;
constexpr int CategoryNameSlot(int n) { return 25 * n + 1; }
// Match string j (1..21) of category n.
constexpr int MatchStringSlot(int n, int j) { return 25 * n + 1 + j; }

// The detail report's search strings 1 to 20.
inline constexpr int kSearchStrings = 20;
constexpr int SearchSlot(int k) { return 550 + k; }

}  // namespace tmx
