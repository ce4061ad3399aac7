// The records the detail report's one pass found, in log order: for each,
// which search strings it holds and its text. Beyond a few megabytes they go
// to a temporary file, so memory stays small however many records match;
// each listing then reads them back in order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "logdata/log_reader.h"

namespace tmx {

struct MatchStore {
  static constexpr std::size_t kInMemory = std::size_t{4} << 20;
  std::string memory;
  std::FILE* spill = nullptr;
  bool lost = false;  // records that found no room; the listings lack them
  MatchStore() = default;
  MatchStore(const MatchStore&) = delete;
  MatchStore& operator=(const MatchStore&) = delete;
  ~MatchStore();
};

// Appends one record as the store keeps it to `to` (a chunk's bytes, stored
// later with StoreMatches): the bits of the strings it holds, and for a
// record too long to hold `at`, the offset of its item in the log.
void AddMatch(std::string& to, std::uint32_t strings, const LogRecord& rec,
              std::int64_t at);

// Adds a chunk's bytes to the end of the store. Should no temporary file be
// had, or a write to it fail, the listings lack what does not fit, and the
// store says so (lost).
void StoreMatches(MatchStore& store, const std::string& bytes);

// Reads the stored records back in log order, one at a time. Each listing
// reads the whole store, so the temporary file is read a window at a time,
// and the records of other listings are passed over without being copied.
struct MatchCursor {
  static constexpr std::size_t kWindow = std::size_t{256} << 10;
  const MatchStore& store;
  std::vector<char> window;  // the part of the temporary file read last
  std::size_t have = 0;      // bytes in the window
  std::size_t at = 0;        // in the memory, or in the window
  std::string text;
  std::uint32_t strings = 0;
  std::int64_t where[2] = {0, 0};  // a long record's offset and length
  explicit MatchCursor(MatchStore& s);
  // The next record holding one of the strings whose bits are in `wanted`.
  bool Next(std::uint32_t wanted);
  // The next n bytes, copied to `to` unless it is null.
  bool Read(void* to, std::size_t n);
};

// The record the cursor stands on, as a listing needs it; for a record too
// long to hold, its first characters and its whole length.
LogRecord StoredRecord(const MatchCursor& c);

}  // namespace tmx
