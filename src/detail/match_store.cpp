/*
 * Packs matching records into bytes, gathers them chunk by chunk in memory or a temporary file,
 * and reads them back for one listing at a time. AddMatch fixes the layout, and MatchCursor::Next
 * must read the same fields in the same order. Storing has to be finished before a cursor is made.
 * Cursors on a spilled store share the file's position, so only one can be read at a time.
 */
#include "detail/match_store.h"

#include <algorithm>
#include <cstring>

#include "files/scratch_file.h"

namespace tmx {

namespace {

// Marks a record too long to hold: its offset and length follow its head.
constexpr std::uint32_t kLongMatch = 0x80000000u;

}  // namespace

MatchStore::~MatchStore() {
  if (spill != nullptr) std::fclose(spill);
}

// One record as the store keeps it: the strings' bits, the text's length,
// for a long record its offset in the log and its length, then the text.
void AddMatch(std::string& to, std::uint32_t strings, const LogRecord& rec,
              std::int64_t at) {
  const bool isLong = IsLongRecord(rec);
  // The long mark shares a word with the string bits, so `strings` here and `wanted` in Next must
  // leave bit 31 clear.
  const std::uint32_t head[2] = {strings | (isLong ? kLongMatch : 0),
                                 static_cast<std::uint32_t>(rec.text.size())};
  to.append(reinterpret_cast<const char*>(head), sizeof head);
  if (isLong) {
    const std::int64_t where[2] = {at, rec.length};
    to.append(reinterpret_cast<const char*>(where), sizeof where);
  }
  to.append(rec.text);
}

void StoreMatches(MatchStore& store, const std::string& bytes) {
  // What is in memory goes to the file ahead of the new bytes, which keeps log order. If no file
  // opens, memory may grow to twice the limit, and the next chunk tries for a file again.
  if (store.spill == nullptr &&
      store.memory.size() + bytes.size() > MatchStore::kInMemory) {
    store.spill = OpenScratchFile();
    if (store.spill != nullptr) {
      std::fwrite(store.memory.data(), 1, store.memory.size(), store.spill);
      std::string().swap(store.memory);
    }
  }
  if (store.spill != nullptr) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), store.spill) != bytes.size())
      store.lost = true;
  } else if (store.memory.size() + bytes.size() <= MatchStore::kInMemory * 2) {
    store.memory += bytes;
  } else {
    store.lost = true;
  }
}

MatchCursor::MatchCursor(MatchStore& s) : store(s) {
  if (s.spill != nullptr) {
    // A stream that was written needs a flush or a reposition before it is read; the rewind also
    // starts each cursor at the first record.
    std::fflush(s.spill);
    std::rewind(s.spill);
    window.resize(kWindow);
  }
}

bool MatchCursor::Next(std::uint32_t wanted) {
  for (;;) {
    std::uint32_t head[2];
    if (!Read(head, sizeof head)) return false;
    const bool isLong = (head[0] & kLongMatch) != 0;
    if ((head[0] & wanted) == 0) {
      // Passed over by size: a long record with a 100-character head takes 16 + 100 bytes.
      if (!Read(nullptr, (isLong ? sizeof where : 0) + head[1])) return false;
      continue;
    }
    if (isLong) {
      if (!Read(where, sizeof where)) return false;
    } else {
      where[0] = where[1] = 0;
    }
    text.resize(head[1]);
    text.reserve(head[1] + kRecordPadding);
    if (head[1] > 0 && !Read(text.data(), head[1])) return false;
    strings = head[0];
    return true;
  }
}

bool MatchCursor::Read(void* to, std::size_t n) {
  char* out = static_cast<char*>(to);
  if (store.spill == nullptr) {
    if (at + n > store.memory.size()) return false;
    if (out != nullptr) std::memcpy(out, store.memory.data() + at, n);
    at += n;
    return true;
  }
  while (n > 0) {
    // A record may lie across two windows: with 3 bytes left, an 8-byte head takes those, refills,
    // then takes 5.
    if (at == have) {
      have = std::fread(window.data(), 1, window.size(), store.spill);
      at = 0;
      if (have == 0) return false;
    }
    const std::size_t part = std::min(n, have - at);
    if (out != nullptr) {
      std::memcpy(out, window.data() + at, part);
      out += part;
    }
    at += part;
    n -= part;
  }
  return true;
}

LogRecord StoredRecord(const MatchCursor& c) {
  LogRecord rec;
  rec.text = c.text;
  rec.rawLength = static_cast<std::int64_t>(c.text.size());
  rec.length = (c.strings & kLongMatch) ? c.where[1] : rec.rawLength;
  rec.dateText = std::string_view(c.text).substr(0, 6);
  return rec;
}

}  // namespace tmx
