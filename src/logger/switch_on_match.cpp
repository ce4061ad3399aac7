#include "logger/switch_on_match.h"

#include <algorithm>
#include <cstring>

#include "files/scratch_file.h"
#include "logger/log_record.h"

namespace tmx::logger {

namespace {

// Switch-ons whose spans overlap one record's minute are a few at most; of
// more (a damaged source), the later ones wait in their sort until pairs
// have made room, so memory stays bounded.
constexpr std::size_t kMostWaiting = 4096;

// An entry whose span has begun, waiting for a record.
struct Waiting {
  std::int64_t last = 0, own = 0;
  std::uint64_t place = 0;
};

std::string Bytes(std::int64_t n) {
  return std::string(reinterpret_cast<const char*>(&n), sizeof n);
}

std::int64_t At(std::string_view data, std::size_t i) {
  std::int64_t n = 0;
  if (data.size() >= (i + 1) * sizeof n)
    std::memcpy(&n, data.data() + i * sizeof n, sizeof n);
  return n;
}

// Which waiting entry the record of minute x stands for (next: the minute of
// the record after it). An entry whose span ends before next can have no
// other record, and taking any of those costs no pair: of them, the one of
// x's own minute. Otherwise the one whose span ends first, which leaves the
// most for the records to come; of equals, the own minute's, then the first
// in time order.
std::vector<Waiting>::iterator Choose(std::vector<Waiting>& waiting,
                                      std::int64_t x, std::int64_t next) {
  const auto before = [&](const Waiting& a, const Waiting& b) {
    const bool aLast = a.last < next, bLast = b.last < next;
    if (aLast != bLast) return aLast;
    if (!aLast && a.last != b.last) return a.last < b.last;
    if ((a.own == x) != (b.own == x)) return a.own == x;
    if (a.last != b.last) return a.last < b.last;
    return a.place < b.place;
  };
  return std::min_element(waiting.begin(), waiting.end(), before);
}

}  // namespace

SwitchOnSpan JournalResumeSpan(std::time_t at) {
  return {at - kResumeLeadSeconds, at + kResumeLagSeconds};
}

SwitchOnSpan ListenerResumeSpan(std::time_t at) {
  return {at - kResumeLagSeconds, at + kResumeLeadSeconds};
}

SwitchOnSpan BootSpan(std::time_t kernelStart) {
  return {kernelStart - kBootSlackSeconds, kernelStart + kBootSlackSeconds};
}

std::vector<std::int64_t> SpanStampKeys(SwitchOnSpan span) {
  std::vector<std::int64_t> keys;
  const auto add = [&](std::time_t t) {
    const std::int64_t key = StampKey(t);
    if (key >= 0 && std::find(keys.begin(), keys.end(), key) == keys.end())
      keys.push_back(key);
  };
  for (std::time_t t = span.from; t < span.to; t += 60) add(t);
  add(span.to);
  return keys;
}

std::int64_t MinuteIndex(std::int64_t key) {
  if (key < 0) return -1;
  const std::int64_t minute = key % 100, hour = key / 100 % 100;
  const std::int64_t day = key / 10000 % 100, month = key / 1000000 % 100;
  const std::int64_t year = key / 100000000 - 80;  // since 1980
  if (year < 0 || year >= 100 || month < 1 || month > 12 || day < 1 ||
      day > 31 || hour > 23 || minute > 59)
    return -1;
  return (((year * 12 + month - 1) * 31 + day - 1) * 24 + hour) * 60 + minute;
}

void SwitchOnPairing::AddEntry(std::uint64_t place, std::time_t at,
                               SwitchOnSpan span) {
  const std::int64_t own = MinuteIndex(StampKey(at));
  std::int64_t first = MinuteIndex(StampKey(span.from));
  std::int64_t last = MinuteIndex(StampKey(span.to));
  if (first < 0 || last < 0 || first > own || own > last) first = last = own;
  entries.Add(first, {},
              Bytes(static_cast<std::int64_t>(place)) + Bytes(last) +
                  Bytes(own));
}

void SwitchOnPairing::AddRecord(std::int64_t stampKey) {
  inLog.Add(MinuteIndex(stampKey), {}, {});
}

// Sweeps the records in time order: each takes one of the entries whose
// span holds its minute, as Choose says; an entry whose span has passed
// stays unpaired.
bool PairSwitchOns(SwitchOnPairing& pairing, SpillSorter& marks,
                   std::string* error) {
  if (!pairing.entries.Finish(error) || !pairing.inLog.Finish(error))
    return false;
  SortedStream entries(pairing.entries), records(pairing.inLog);
  SortedRecord e, r;
  bool haveEntry = entries.Next(e), haveRecord = records.Next(r);
  std::vector<Waiting> waiting;
  while (haveRecord) {
    const std::int64_t x = r.key;
    haveRecord = records.Next(r);
    const std::int64_t next = haveRecord ? r.key : INT64_MAX;
    std::erase_if(waiting, [&](const Waiting& w) { return w.last < x; });
    for (; haveEntry && e.key <= x && waiting.size() < kMostWaiting;
         haveEntry = entries.Next(e)) {
      const Waiting w{At(e.data, 1), At(e.data, 2),
                      static_cast<std::uint64_t>(At(e.data, 0))};
      if (w.last >= x) waiting.push_back(w);
    }
    if (waiting.empty()) continue;
    const auto chosen = Choose(waiting, x, next);
    marks.Add(static_cast<std::int64_t>(chosen->place), {}, {});
    waiting.erase(chosen);
  }
  if (entries.Failed() || records.Failed()) {
    if (error) *error = "reading a temporary file in " + ScratchDirectory();
    return false;
  }
  return true;
}

}  // namespace tmx::logger
