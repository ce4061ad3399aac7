/*
 * Sorts records in memory and, past the budget, through sorted scratch-file runs that a heap
 * merges. Add appends to an arena with one small slot per record; Spill sorts the slots, writes
 * them as a run and starts merges once runs pile up. MergeTail and SortedStream share one path:
 * cursors over sorted sources feed a Merger that hands out the smallest record. Ties fall to the
 * source's place, so runs must stay in the order their records were added, with memory last.
 * Finish comes before a stream is opened, and the sorter must then outlive it unchanged.
 */
#include "logger/spill_sort.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "files/file_ops.h"
#include "files/scratch_file.h"

namespace tmx::logger {

namespace {

// Runs merged at once as they pile up, and the most kept before the last
// ones are merged whatever their sizes (Absorb can bring runs of any size).
constexpr std::size_t kFanIn = 16;
constexpr std::size_t kMaxRuns = 40;
// One such buffer per cursor: a sixteen-run merge holds 1 MiB of them, growing only where a single
// record is larger than a block.
constexpr std::size_t kReadBlock = 64 * 1024;
constexpr std::size_t kWriteBlock = 256 * 1024;
// A record in a run: key (8 bytes), text and data lengths (4 each), text,
// data. In memory the key is in the slot and the rest in the arena.
constexpr std::size_t kRunHeader = 16;
constexpr std::size_t kArenaHeader = 8;

std::uint32_t U32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void PutU32(std::string& to, std::size_t n) {
  const auto v = static_cast<std::uint32_t>(n);
  to.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// text, then the order of adding (a, b: the sources' places).
bool Before(const SortedRecord& a, std::size_t ia, const SortedRecord& b,
            std::size_t ib) {
  if (a.key != b.key) return a.key < b.key;
  const int c = a.text.compare(b.text);
  if (c != 0) return c < 0;
  return ia < ib;
}

// One source of sorted records: a run read a block at a time, or the
// sorted part in memory.
struct Cursor {
  // Borrowed from the sorter, which closes it; the cursor keeps its own file offset, so several
  // can read one run.
  int fd = -1;
  std::uint64_t fileAt = 0, end = 0;
  std::vector<char> buf;
  std::size_t pos = 0, fill = 0;
  const SpillSorter* memory = nullptr;
  std::size_t slot = 0;
  SortedRecord current;
  bool failed = false;

  // At least n bytes from pos in buf; false at the end of the run.
  bool Ensure(std::size_t n) {
    if (fill - pos >= n) return true;
    // This overwrites the bytes that current's views point into, so a cursor may advance only once
    // its last record is done with.
    std::memmove(buf.data(), buf.data() + pos, fill - pos);
    fill -= pos;
    pos = 0;
    if (buf.size() < n) buf.resize(n);
    while (fill < n) {
      if (fileAt >= end) return false;
      const std::size_t want =
          std::min<std::uint64_t>(buf.size() - fill, end - fileAt);
      const long got = ReadScratchAt(fd, buf.data() + fill, want, fileAt);
      // Zero bytes counts as a failure too, since end says the run has more.
      if (got <= 0) {
        failed = true;
        return false;
      }
      fill += static_cast<std::size_t>(got);
      fileAt += static_cast<std::uint64_t>(got);
    }
    return true;
  }

  bool NextOfRun() {
    // The only clean end: nothing buffered and nothing left in the file, exactly between two
    // records.
    if (pos == fill && fileAt >= end) return false;
    if (!Ensure(kRunHeader)) {
      failed = true;  // a run cut short
      return false;
    }
    const std::size_t tl = U32(buf.data() + pos + 8);
    const std::size_t dl = U32(buf.data() + pos + 12);
    if (!Ensure(kRunHeader + tl + dl)) {
      failed = true;
      return false;
    }
    // Taken only now, as the second Ensure may have shifted or reallocated buf.
    const char* p = buf.data() + pos;
    std::memcpy(&current.key, p, sizeof current.key);
    current.text = std::string_view(p + kRunHeader, tl);
    current.data = std::string_view(p + kRunHeader + tl, dl);
    pos += kRunHeader + tl + dl;
    return true;
  }

  bool NextOfMemory() {
    if (slot >= memory->slots.size()) return false;
    const SpillSorter::Slot& s = memory->slots[slot++];
    const char* p = memory->arena.data() + s.at;
    const std::size_t tl = U32(p), dl = U32(p + 4);
    current.key = s.key;
    current.text = std::string_view(p + kArenaHeader, tl);
    current.data = std::string_view(p + kArenaHeader + tl, dl);
    return true;
  }

  bool Advance() { return memory != nullptr ? NextOfMemory() : NextOfRun(); }
};

Cursor RunCursor(const SortRun& run) {
  Cursor c;
  c.fd = run.fd;
  c.end = run.bytes;
  c.buf.resize(kReadBlock);
  return c;
}

// Merges cursors; the record given out stays in its cursor until the next
// call, which only then moves that cursor on.
struct Merger {
  std::vector<Cursor> cursors;
  std::vector<std::size_t> heap;
  std::size_t given = SIZE_MAX;
  bool started = false, failed = false;

  // The arguments are swapped because the standard heap keeps the largest on top, and here the
  // smallest record must come first.
  bool Greater(std::size_t a, std::size_t b) const {
    return Before(cursors[b].current, b, cursors[a].current, a);
  }
  void Push(std::size_t i) {
    if (!cursors[i].Advance()) {
      failed = failed || cursors[i].failed;
      return;
    }
    heap.push_back(i);
    std::push_heap(heap.begin(), heap.end(),
                   [this](std::size_t a, std::size_t b) { return Greater(a, b); });
  }
  // With runs of keys 1, 4 and 2, 3, the first call loads both cursors and gives 1; the second
  // moves the first cursor on to 4, puts it back in the heap and gives 2.
  bool Next(SortedRecord& r) {
    if (!started) {
      started = true;
      for (std::size_t i = 0; i < cursors.size(); ++i) Push(i);
    } else if (given != SIZE_MAX) {
      Push(given);
    }
    given = SIZE_MAX;
    // A failed cursor ends the merge even if others still have records, as going on would silently
    // leave some out.
    if (heap.empty() || failed) return false;
    std::pop_heap(heap.begin(), heap.end(),
                  [this](std::size_t a, std::size_t b) { return Greater(a, b); });
    given = heap.back();
    heap.pop_back();
    r = cursors[given].current;
    return true;
  }
};

// Writes records to a new run.
struct RunWriter {
  // No destructor closes its descriptor: the caller must hand run to a sorter's runs or close it.
  SortRun run;
  std::string buffer;
  bool ok = true;

  bool Open(std::string& error) {
    run.fd = OpenScratchDescriptorThere(&error);
    return run.fd >= 0;
  }
  void Put(std::int64_t key, std::string_view text, std::string_view data) {
    buffer.append(reinterpret_cast<const char*>(&key), sizeof key);
    PutU32(buffer, text.size());
    PutU32(buffer, data.size());
    buffer.append(text);
    buffer.append(data);
    if (buffer.size() >= kWriteBlock) Flush();
  }
  void Flush() {
    if (ok && !WriteFully(run.fd, buffer)) ok = false;
    run.bytes += buffer.size();
    buffer.clear();
  }
  // False with the reason in error; the run is closed then.
  bool Close(std::string& error) {
    Flush();
    if (!ok) {
      error = "writing a temporary file in " + ScratchDirectory() + " (" +
              std::strerror(errno) + ")";
      ::close(run.fd);
      run.fd = -1;
    }
    return ok;
  }
};

}  // namespace

SpillSorter::SpillSorter(std::size_t budgetBytes) : budget(budgetBytes) {}

SpillSorter::SpillSorter(SpillSorter&& o) noexcept
    : budget(o.budget),
      arena(std::move(o.arena)),
      slots(std::move(o.slots)),
      sorted(o.sorted),
      runs(std::move(o.runs)),
      count(o.count),
      error(std::move(o.error)) {
  // The descriptors now belong to this sorter; a run left in o would be closed twice.
  o.runs.clear();
  o.slots.clear();
  o.arena.clear();
  o.count = 0;
}

SpillSorter& SpillSorter::operator=(SpillSorter&& o) noexcept {
  if (this == &o) return *this;
  for (const SortRun& r : runs) ::close(r.fd);
  budget = o.budget;
  arena = std::move(o.arena);
  slots = std::move(o.slots);
  sorted = o.sorted;
  runs = std::move(o.runs);
  count = o.count;
  error = std::move(o.error);
  o.runs.clear();
  o.slots.clear();
  o.arena.clear();
  o.count = 0;
  return *this;
}

SpillSorter::~SpillSorter() {
  for (const SortRun& r : runs) ::close(r.fd);
}

void SpillSorter::Add(std::int64_t key, std::string_view text,
                      std::string_view data) {
  if (Failed()) return;
  // Reserved once for the whole budget, so neither ever grows by doubling
  // past it; pages are only touched as records fill them.
  if (arena.capacity() < budget) arena.reserve(budget);
  if (slots.capacity() < budget / sizeof(Slot) + 1)
    slots.reserve(budget / sizeof(Slot) + 1);
  sorted = false;
  slots.push_back({key, static_cast<std::uint32_t>(arena.size())});
  PutU32(arena, text.size());
  PutU32(arena, data.size());
  arena.append(text);
  arena.append(data);
  ++count;
  // Slots count towards the budget as well: with 16-byte slots, a text of 20 and data of 12 bytes
  // take 8 + 20 + 12 + 16 = 56.
  if (arena.size() + slots.size() * sizeof(Slot) >= budget) Spill();
}

void SpillSorter::SortSlots() {
  const auto textOf = [this](const Slot& s) {
    const char* p = arena.data() + s.at;
    return std::string_view(p + kArenaHeader, U32(p));
  };
  std::sort(slots.begin(), slots.end(), [&](const Slot& a, const Slot& b) {
    if (a.key != b.key) return a.key < b.key;
    const int c = textOf(a).compare(textOf(b));
    // The arena only grows by appending, so a lower offset means added earlier; this makes the
    // unstable std::sort give a stable order.
    return c != 0 ? c < 0 : a.at < b.at;
  });
  sorted = true;
}

void SpillSorter::Spill() {
  SortSlots();
  RunWriter w;
  if (w.Open(error)) {
    for (const Slot& s : slots) {
      const char* p = arena.data() + s.at;
      const std::size_t tl = U32(p);
      w.Put(s.key, std::string_view(p + kArenaHeader, tl),
            std::string_view(p + kArenaHeader + tl, U32(p + 4)));
    }
    if (w.Close(error)) runs.push_back(w.run);
  }
  // Emptied after a failed write as well, since error then makes later calls drop records; the
  // capacity stays for the next part.
  arena.clear();
  slots.clear();
  sorted = false;
  // Sixteen level 0 runs become one of level 1, and the loop then looks again, as that may
  // complete sixteen of level 1. Mixed levels wait until there are 40 runs, when the last 16 are
  // merged and 25 remain.
  while (!Failed() && runs.size() >= kFanIn) {
    const int level = runs.back().level;
    const bool tierFull =
        std::all_of(runs.end() - kFanIn, runs.end(),
                    [&](const SortRun& r) { return r.level == level; });
    if (!tierFull && runs.size() < kMaxRuns) break;
    MergeTail(kFanIn);
  }
}

// Only neighbours at the end are merged, so the new run can take their place without disturbing
// the order that ties depend on.
void SpillSorter::MergeTail(std::size_t n) {
  Merger m;
  int level = 0;
  for (std::size_t i = runs.size() - n; i < runs.size(); ++i) {
    m.cursors.push_back(RunCursor(runs[i]));
    level = std::max(level, runs[i].level + 1);
  }
  RunWriter w;
  if (!w.Open(error)) return;
  SortedRecord r;
  while (m.Next(r)) w.Put(r.key, r.text, r.data);
  if (m.failed) {
    error = "reading a temporary file in " + ScratchDirectory() + " (" +
            std::strerror(errno) + ")";
    ::close(w.run.fd);
    return;
  }
  if (!w.Close(error)) return;
  // The inputs are closed only once the merged run is complete; on the returns above they stay in
  // runs for the destructor to close.
  for (std::size_t i = runs.size() - n; i < runs.size(); ++i)
    ::close(runs[i].fd);
  runs.resize(runs.size() - n);
  w.run.level = level;
  runs.push_back(w.run);
}

void SpillSorter::Absorb(SpillSorter&& other) {
  if (other.Failed() && !Failed()) error = other.error;
  if (!other.runs.empty()) {
    // What is in memory here was added before other's runs, so it has to become a run ahead of
    // them.
    if (!slots.empty()) Spill();
    for (const SortRun& r : other.runs) runs.push_back(r);
    other.runs.clear();
    while (!Failed() && runs.size() >= kMaxRuns) MergeTail(kFanIn);
  }
  // Counted here as they are added; the runs' records by their difference.
  count += other.count - static_cast<std::int64_t>(other.slots.size());
  // With 1000 records in other, 300 of them in memory, 700 were counted above and Add counts these
  // 300.
  for (const Slot& s : other.slots) {
    const char* p = other.arena.data() + s.at;
    const std::size_t tl = U32(p);
    Add(s.key, std::string_view(p + kArenaHeader, tl),
        std::string_view(p + kArenaHeader + tl, U32(p + 4)));
  }
  other.Release();
  other.count = 0;
}

void SpillSorter::Release() {
  std::string().swap(arena);
  std::vector<Slot>().swap(slots);
}

bool SpillSorter::Finish(std::string* why) {
  if (!runs.empty() && !slots.empty()) Spill();
  if (!runs.empty()) {
    Release();
  } else if (!sorted) {
    SortSlots();
  }
  sorted = true;
  if (Failed() && why) *why = error;
  return !Failed();
}

struct SortedStream::State {
  Merger merger;
};

SortedStream::SortedStream(const SpillSorter& sorter)
    : state(std::make_unique<State>()) {
  // A failed sorter gives a stream that ends at once without reporting a failure itself, so check
  // the result of Finish first.
  if (sorter.Failed()) return;
  for (const SortRun& r : sorter.runs)
    state->merger.cursors.push_back(RunCursor(r));
  if (!sorter.slots.empty()) {
    Cursor c;
    c.memory = &sorter;
    state->merger.cursors.push_back(std::move(c));
  }
}

SortedStream::SortedStream(SortedStream&&) noexcept = default;
SortedStream::~SortedStream() = default;

bool SortedStream::Next(SortedRecord& record) {
  return state->merger.Next(record);
}

bool SortedStream::Failed() const { return state->merger.failed; }

}  // namespace tmx::logger
