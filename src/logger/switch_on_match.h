// One boot or resume reaches the log from several sources: the shell hook
// and the resume listener write theirs as it happens, the journal and wtmp
// importers later. Each stamps its own moment of the event, to the second,
// and the log keeps the minute, so the records of one event may fall either
// side of a minute boundary. This says which of the log's switch-ons stands
// for a switch-on about to be written, from when each source stamps:
//
// - A resume. The journal's entry is systemd-sleep's "System returned from
//   sleep state.", sent as soon as the kernel is back and stamped by journald
//   as it takes the entry in. The listener's record is stamped when logind's
//   PrepareForSleep(false) arrives, which logind sends once the sleep job has
//   ended: after systemd-sleep has run the post-sleep hooks and exited. So
//   the listener's stamp follows the journal's, by a fraction of a second,
//   by seconds where a hook is slow; it comes first only when journald takes
//   the entry in late, behind the kernel's messages of the resume. They are
//   one resume when the listener's stamp is from kResumeLeadSeconds before
//   to kResumeLagSeconds after the journal's. The span is shorter than a
//   minute, so it reaches at most one minute beside the stamp's own, and
//   two resumes with a suspend between them a minute apart stay two. A hook
//   slower than that (systemd-sleep waits up to 90 s for one) leaves two
//   records of one resume: the rarer fault, and the one that loses nothing.
// - A boot. The hook and the listener stamp the kernel's start (btime in
//   /proc/stat); the journal's first entry of a boot comes as journald
//   starts, its monotonic time after the kernel's start, so its importer
//   gives the kernel's start as well; wtmp's record is the start of the
//   service manager, seconds after the kernel's. The clock may be corrected
//   between the boot and a reading, by at most kBootSlackSeconds, as the
//   hook allows for: switch-ons stamped that close to the kernel's start are
//   one boot.
//
// A record stands for a switch-on when its minute overlaps the span. Each
// record stands for one switch-on at most, and as many are paired as can
// be; where a choice costs no pair, the record of the switch-on's own minute
// is taken, so two real switch-ons seen by two sources stay two.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "logger/spill_sort.h"

namespace tmx::logger {

constexpr std::int64_t kResumeLeadSeconds = 5;
constexpr std::int64_t kResumeLagSeconds = 30;
constexpr std::int64_t kBootSlackSeconds = 120;

// The seconds within which another source stamps the same switch-on.
struct SwitchOnSpan {
  std::time_t from = 0, to = 0;
};

// Of the resume that the journal stamps `at`: the listener's stamps.
SwitchOnSpan JournalResumeSpan(std::time_t at);
// Of the resume that the listener stamps `at`: the journal's stamps.
SwitchOnSpan ListenerResumeSpan(std::time_t at);
// Of the boot whose kernel started at kernelStart: every source's stamps.
SwitchOnSpan BootSpan(std::time_t kernelStart);

// The stamp keys (log_record.h) of the minutes the span overlaps, each once;
// none for a span outside 1980-2079.
std::vector<std::int64_t> SpanStampKeys(SwitchOnSpan span);

// A stamp key as a count of minutes (months of 31 days), which orders like
// the keys; -1 for a key that is none.
std::int64_t MinuteIndex(std::int64_t stampKey);

// The switch-ons about to be written and those of the log, each kept in a
// sort of its own, paired by PairSwitchOns.
struct SwitchOnPairing {
  explicit SwitchOnPairing(std::size_t budget) : entries(budget), inLog(budget) {}
  SpillSorter entries;  // key: first minute; data: place, last and own minute
  SpillSorter inLog;    // key: the record's minute

  // A switch-on stamped `at` whose record is the place-th to be written;
  // its span is taken as its own minute alone where the clock turned back
  // inside it (the end of summer time).
  void AddEntry(std::uint64_t place, std::time_t at, SwitchOnSpan span);
  void AddRecord(std::int64_t stampKey);
};

// Adds to marks (key: place) each entry that a record of the log stands
// for. False when a scratch file failed, with the reason in *error.
bool PairSwitchOns(SwitchOnPairing& pairing, SpillSorter& marks,
                   std::string* error);

}  // namespace tmx::logger
