// Sorting more records than memory should hold. Records are added in any
// order; while they fit in the budget they stay in memory, and each time the
// budget is full that part is sorted and written to a scratch file (a run).
// Reading merges the runs and what is still in memory. Runs are merged
// sixteen at a time as they pile up, so a sort keeps few files open and
// reads each record a few times however large it grows.
//
// A record is a key, a text and data. Records are ordered by key, then by
// text (byte by byte, a prefix first), then by the order they were added:
// the sort is stable. The data goes along and is not compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tmx::logger {

// Bytes of records held in memory before a run is written.
constexpr std::size_t kSortBudget = 8 * 1024 * 1024;

struct SortRun {
  int fd = -1;
  std::uint64_t bytes = 0;
  int level = 0;  // how many merges made it
};

struct SpillSorter {
  explicit SpillSorter(std::size_t budget = kSortBudget);
  SpillSorter(SpillSorter&& other) noexcept;
  SpillSorter& operator=(SpillSorter&& other) noexcept;
  SpillSorter(const SpillSorter&) = delete;
  SpillSorter& operator=(const SpillSorter&) = delete;
  ~SpillSorter();

  // After a failure (a scratch file that cannot be made or written) records
  // are dropped; error says why.
  void Add(std::int64_t key, std::string_view text, std::string_view data);
  // Takes every record of other as if added here now, in other's order.
  void Absorb(SpillSorter&& other);
  // Ends the adding; what is in memory is sorted, and written out when runs
  // exist already (so memory is given back). False on a failure, with the
  // reason in *error.
  bool Finish(std::string* error);

  std::int64_t Count() const { return count; }
  bool Failed() const { return !error.empty(); }
  const std::string& Error() const { return error; }

  // Internals, used by SortedStream.
  struct Slot {
    std::int64_t key;
    std::uint32_t at;  // in arena: text length, data length, text, data
  };
  std::size_t budget;
  std::string arena;
  std::vector<Slot> slots;
  bool sorted = false;
  std::vector<SortRun> runs;  // in the order their records were added
  std::int64_t count = 0;
  std::string error;

  void SortSlots();
  void Spill();
  void MergeTail(std::size_t n);
  void Release();
};

// One record as read back; the views stay valid until the next Next().
struct SortedRecord {
  std::int64_t key = 0;
  std::string_view text, data;
};

// The records of a finished sorter in order. Several streams may read one
// sorter at once; each reads the runs on its own.
struct SortedStream {
  explicit SortedStream(const SpillSorter& sorter);
  SortedStream(SortedStream&&) noexcept;
  ~SortedStream();
  bool Next(SortedRecord& record);
  // A run that could not be read ends the stream early.
  bool Failed() const;

  struct State;
  std::unique_ptr<State> state;
};

}  // namespace tmx::logger
