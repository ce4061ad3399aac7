/*
 * Turns an export's JSON into runs of window use, less the time spent away. Reader takes the
 * parser's calls, tracks its place by the path of keys and files events in a sorter by their
 * bucket's kind. MergeAway then reduces the away events to disjoint Intervals, and CutAndJoin
 * walks the sorted window events against them, passing the pieces that remain through WindowRun to
 * AddRun. The order is fixed: a bucket's kind may be known only at its end, and the cutting needs
 * the complete, merged away time.
 */
#include "logger/import_activitywatch.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "files/file_ops.h"
#include "files/scratch_file.h"
#include "logger/input_file.h"
#include "logger/json_input.h"
#include "logger/spill_sort.h"

namespace tmx::logger {

namespace {

// Events of one window closer than this are one run: the watcher's
// heartbeats leave small gaps.
constexpr std::int64_t kJoinGapMs = 60 * 1000;

// An event as the sorts keep it (key: its start in ms since 1970): its end
// (8 bytes), what it is (1 byte) and, for a window, the window's name.
enum EventKind : char { kWindow = 0, kAway = 1, kHere = 2 };

// EventEnd, MergeAway and CutAndJoin read this layout by offset (kind at byte 8, name from byte
// 9), so they must change with it. The end is in the machine's own byte order.
std::string EventData(std::int64_t end, EventKind kind, std::string_view name) {
  std::string data(9, '\0');
  std::memcpy(data.data(), &end, sizeof end);
  data[8] = kind;
  data.append(name);
  return data;
}

std::int64_t EventEnd(std::string_view data) {
  std::int64_t end;
  std::memcpy(&end, data.data(), sizeof end);
  return end;
}

// Keys of the path kept: enough to tell "buckets", "events" and "data".
constexpr std::size_t kPathKeyBytes = 64;

enum class BucketKind { Unknown, Window, Afk, Other };

// Follows the nesting of the export and keeps what the import needs.
struct Reader {
  using json = nlohmann::json;
  // The keys down to the current value; "[" for an array element.
  std::vector<std::string> path;
  // Set by key() and cleared once its value is taken, so empty means that the next value is an
  // array element.
  std::string pendingKey;
  // Counts the top container too, which path leaves out: just inside the value of "buckets" depth
  // is 2 and path holds one key.
  int depth = 0;
  bool topIsObject = false, sawBuckets = false;

  // Window events and away events of the buckets read so far.
  SpillSorter windowEvents, away;

  // The bucket being read; its kind may come after its events.
  BucketKind kind = BucketKind::Unknown;
  std::string bucketId;
  SpillSorter bucketEvents;
  bool sawWindowBucket = false;

  explicit Reader(std::size_t budget)
      : windowEvents(budget), away(budget), bucketEvents(budget) {}

  // The event being read.
  std::string timestamp, app, title, status;
  double duration = -1;
  std::int64_t eventNumber = 0;
  ParsedEntries* parsed = nullptr;

  std::string errorText;

  // Depth in path: 0 the top object, 1 buckets, 2 a bucket, 3 its events
  // array, 4 an event, 5 its data.
  bool InBuckets() const { return path.size() >= 1 && path[0] == "buckets"; }
  bool InEvent() const {
    return InBuckets() && path.size() >= 4 && path[2] == "events" &&
           path[3] == "[";
  }

  // One of s and number is set. The depth decides what a key means, so an "id" inside an event's
  // data is not taken for the bucket's.
  void Scalar(const std::string* s, const double* number) {
    const std::string& key = pendingKey;
    const std::size_t depth = path.size();
    if (InBuckets() && depth == 2 && key == "type" && s) {
      kind = *s == "currentwindow" ? BucketKind::Window
             : *s == "afkstatus"   ? BucketKind::Afk
                                   : BucketKind::Other;
    } else if (InBuckets() && depth == 2 && key == "id" && s) {
      bucketId = *s;
    } else if (InEvent() && depth == 4) {
      if (key == "timestamp" && s) timestamp = *s;
      if (key == "duration" && number) duration = *number;
    } else if (InEvent() && depth == 5 && path[4] == "data" && s) {
      if (key == "app") app = *s;
      if (key == "title") title = *s;
      if (key == "status") status = *s;
    }
  }

  // The path grows before the checks, so a size of 2 means a bucket has just begun and 4 an event.
  // Their fields are reset here so that nothing carries over from the one before.
  void StartContainer(bool isObject) {
    if (depth++ == 0) {
      topIsObject = isObject;
      return;
    }
    path.push_back(pendingKey.empty() ? "[" : pendingKey.substr(0, kPathKeyBytes));
    pendingKey.clear();
    if (path.size() == 1 && path[0] == "buckets" && isObject) sawBuckets = true;
    if (InBuckets() && path.size() == 2) {
      kind = BucketKind::Unknown;
      bucketId = path[1];
      bucketEvents = SpillSorter(bucketEvents.budget);
    }
    if (InEvent() && path.size() == 4) {
      timestamp.clear(), app.clear(), title.clear(), status.clear();
      duration = -1;
      ++eventNumber;
    }
  }

  // The path is popped last, since its size and keys tell whether an event or a bucket is ending.
  // The top container never entered it, so nothing is popped for that one.
  void EndContainer() {
    pendingKey.clear();
    if (--depth == 0 || path.empty()) return;
    if (InEvent() && path.size() == 4) EndEvent();
    if (InBuckets() && path.size() == 2) EndBucket();
    path.pop_back();
  }

  void EndEvent() {
    if (kind == BucketKind::Other) return;
    std::int64_t start = 0;
    // A missing duration is still -1 and fails here. The bound of 1e9 seconds keeps the
    // milliseconds, 1e12 at most, well inside 64 bits.
    if (!ParseIsoTime(timestamp, start) || duration < 0 || duration > 1e9) {
      NoteUnreadable(*parsed, eventNumber,
                     "an event without a valid timestamp and duration");
      return;
    }
    const std::int64_t end =
        start + static_cast<std::int64_t>(duration * 1000.0 + 0.5);
    // The event's own fields choose between away and window, as the bucket's kind may still be
    // unknown.
    if (!status.empty() && app.empty() && title.empty()) {
      bucketEvents.Add(start, {},
                       EventData(end, status == "afk" ? kAway : kHere, {}));
      return;
    }
    std::string name = app;
    // App "Editor" and title "notes" give "Editor - notes"; if one is missing, the other stands
    // alone without the dash.
    if (!title.empty()) name += (name.empty() ? "" : " - ") + title;
    if (name.size() > kKeepPerLine) name.resize(kKeepPerLine);
    bucketEvents.Add(start, {}, EventData(end, kWindow, name));
  }

  // Only now is the kind final, so the events move to their sorter here and not in EndEvent.
  // Several buckets of one kind are pooled; events of a bucket that is neither kind are dropped.
  void EndBucket() {
    BucketKind k = kind;
    // A bucket without its type is known by the watcher's name.
    if (k == BucketKind::Unknown) {
      if (bucketId.rfind("aw-watcher-window", 0) == 0) k = BucketKind::Window;
      if (bucketId.rfind("aw-watcher-afk", 0) == 0) k = BucketKind::Afk;
    }
    if (k == BucketKind::Window) {
      sawWindowBucket = true;
      windowEvents.Absorb(std::move(bucketEvents));
    } else if (k == BucketKind::Afk) {
      away.Absorb(std::move(bucketEvents));
    }
    bucketEvents = SpillSorter(bucketEvents.budget);
  }

  // nlohmann's SAX interface.
  bool null() {
    pendingKey.clear();
    return true;
  }
  bool boolean(bool) {
    pendingKey.clear();
    return true;
  }
  bool number_integer(json::number_integer_t v) {
    const double d = static_cast<double>(v);
    Scalar(nullptr, &d);
    pendingKey.clear();
    return true;
  }
  bool number_unsigned(json::number_unsigned_t v) {
    const double d = static_cast<double>(v);
    Scalar(nullptr, &d);
    pendingKey.clear();
    return true;
  }
  bool number_float(json::number_float_t v, const json::string_t&) {
    const double d = v;
    Scalar(nullptr, &d);
    pendingKey.clear();
    return true;
  }
  bool string(json::string_t& s) {
    Scalar(&s, nullptr);
    pendingKey.clear();
    return true;
  }
  bool binary(json::binary_t&) {
    pendingKey.clear();
    return true;
  }
  bool start_object(std::size_t) {
    StartContainer(true);
    return true;
  }
  // An empty key becomes a space, since StartContainer would take an empty pendingKey for an array
  // element.
  bool key(json::string_t& k) {
    pendingKey = k.empty() ? std::string(" ") : k;
    return true;
  }
  bool end_object() {
    EndContainer();
    return true;
  }
  bool start_array(std::size_t) {
    StartContainer(false);
    return true;
  }
  bool end_array() {
    EndContainer();
    return true;
  }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) {
    errorText = ex.what();
    return false;
  }
};

// Days from 1970-01-01 to a date of the Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so that a leap day comes last in its year, and grouped in eras
  // of 400 years or 146097 days. For 1970-01-01 y becomes 1969, era 4, yoe 369, doy 306 and doe
  // 135080, and 4 * 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The away time merged into intervals, in time order, read back by index:
// in memory while few, else from a scratch file a block at a time.
struct Intervals {
  static constexpr std::size_t kRecord = 16;
  static constexpr std::size_t kBlock = 64 * 1024;
  int fd = -1;
  std::int64_t count = 0, written = 0;  // records; those in the file
  std::string pending;                  // not yet in the file
  std::string block;
  std::int64_t blockFirst = -1;
  bool failed = false;
  std::string error;

  Intervals() = default;
  Intervals(const Intervals&) = delete;
  Intervals& operator=(const Intervals&) = delete;
  ~Intervals() {
    if (fd >= 0) ::close(fd);
  }
  // Intervals must come disjoint and in time order, as CutAndJoin's scan relies on it, and all of
  // them before the first At: a block already read is not refreshed when the file grows.
  void Put(std::int64_t start, std::int64_t end) {
    pending.append(reinterpret_cast<const char*>(&start), 8);
    pending.append(reinterpret_cast<const char*>(&end), 8);
    ++count;
    if (pending.size() >= 4 * kBlock) Flush();
  }
  // After a failure the intervals are dropped yet still counted as written, so the buffer stays
  // bounded; failed stays set and MergeAway reports it.
  void Flush() {
    if (fd < 0 && !failed) fd = OpenScratchDescriptorThere(&error);
    if (fd < 0 || !WriteFully(fd, pending)) failed = true;
    written += static_cast<std::int64_t>(pending.size() / kRecord);
    pending.clear();
  }
  // The k-th interval, 0 <= k < count.
  std::pair<std::int64_t, std::int64_t> At(std::int64_t k) {
    const char* p;
    if (k >= written) {
      p = pending.data() + (k - written) * kRecord;
    } else {
      const std::int64_t per = kBlock / kRecord;
      // A block starts at the index asked for, not at a multiple of 4096: after a read at 5000,
      // the indexes 5000 to 9095 come from memory and 4999 needs a new read.
      if (blockFirst < 0 || k < blockFirst || k >= blockFirst + per) {
        blockFirst = k;
        block.resize(kBlock);
        const long got = ReadScratchAt(fd, block.data(), kBlock,
                                static_cast<std::uint64_t>(k) * kRecord);
        // The zeros give At defined values to return; CutAndJoin checks failed after its loop and
        // refuses the result.
        if (got < static_cast<long>(kRecord)) {
          failed = true;
          block.assign(kBlock, '\0');
        }
      }
      p = block.data() + (k - blockFirst) * kRecord;
    }
    std::int64_t start, end;
    std::memcpy(&start, p, 8);
    std::memcpy(&end, p + 8, 8);
    return {start, end};
  }
};

// Away events, overlapping ones merged.
bool MergeAway(SpillSorter& events, Intervals& out, std::string& error) {
  if (!events.Finish(&error)) return false;
  SortedStream stream(events);
  SortedRecord e;
  bool have = false;
  std::int64_t start = 0, end = 0;
  while (stream.Next(e)) {
    if (e.data[8] != kAway) continue;
    const std::int64_t eEnd = EventEnd(e.data);
    // With events sorted by start, only the interval being built can still grow: 0-10, 5-20 and
    // 20-30 become 0-30. The max keeps the longer end when one event lies inside another.
    if (have && e.key <= end) {
      end = std::max(end, eEnd);
      continue;
    }
    if (have) out.Put(start, end);
    have = true;
    start = e.key;
    end = eEnd;
  }
  if (have) out.Put(start, end);
  events = SpillSorter(1);
  if (stream.Failed() || out.failed) {
    error = out.error.empty() ? "reading a temporary file" : out.error;
    return false;
  }
  return true;
}

// A run of one window being joined from pieces of its events.
struct WindowRun {
  bool have = false;
  std::int64_t start = 0, last = 0, active = 0;  // ms
  std::string what;

  void Emit(ParsedEntries& parsed) {
    if (!have) return;
    // Rounded to the nearest second: 499 ms is left out, 500 ms counts as one second.
    const std::int64_t seconds = (active + 500) / 1000;
    if (seconds == 0) {
      ++parsed.leftOut;
    } else {
      AddRun(parsed, static_cast<std::time_t>(start / 1000), seconds, what);
    }
  }
  void Add(ParsedEntries& parsed, std::int64_t from, std::int64_t end,
           std::string_view name) {
    // CutAndJoin hands over empty or reversed pieces where away time covers an event's edge; they
    // must neither break a run nor count as left out.
    if (end <= from) return;
    // Pieces at 0-10 s and 40-50 s of one window lie 30 s apart and make one run that starts at 0
    // with 20 s active, as the gap itself is not added.
    if (have && what == name && from - last <= kJoinGapMs && from >= start) {
      last = std::max(last, end);
      active += end - from;
      return;
    }
    Emit(parsed);
    have = true;
    start = from;
    last = end;
    active = end - from;
    what.assign(name);
  }
};

// Window events in time order with the away time cut out, consecutive
// pieces of one window joined into runs.
bool CutAndJoin(SpillSorter& events, Intervals& away, ParsedEntries& parsed,
                std::string& error) {
  if (!events.Finish(&error)) return false;
  parsed.leftOutWhy = "left out as shorter than a second";
  SortedStream stream(events);
  SortedRecord e;
  WindowRun run;
  // Index of the first away interval that can still matter. Event starts never decrease, so an
  // interval that ended by one event's start is done with for all later ones. The inner loop looks
  // ahead from here without moving it, since one interval may cut several events.
  std::int64_t a = 0;
  while (stream.Next(e)) {
    if (e.data[8] != kWindow) continue;
    const std::int64_t end = EventEnd(e.data);
    const std::string_view name = e.data.substr(9);
    while (a < away.count && away.At(a).second <= e.key) ++a;
    std::int64_t from = e.key;
    // An event at 0-100 with away time at 20-30 and 90-120 gives the pieces 0-20 and 30-90; from
    // is then 120, and the Add after the loop ignores the rest.
    for (std::int64_t k = a; k < away.count; ++k) {
      const auto [awayStart, awayEnd] = away.At(k);
      if (awayStart >= end) break;
      run.Add(parsed, from, std::min(end, awayStart), name);
      from = std::max(from, awayEnd);
    }
    run.Add(parsed, from, end, name);
  }
  run.Emit(parsed);
  if (stream.Failed() || away.failed) {
    error = "reading a temporary file";
    return false;
  }
  return true;
}

}  // namespace

bool ParseIsoTime(const std::string& t, std::int64_t& ms) {
  int y, mo, d, h, mi, s, n = 0;
  // %n stores the characters consumed, which are 19 only when the fields fill their widths:
  // "2026-3-15T08:12:00" gives 18 and is refused.
  if (std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi,
                  &s, &n) != 6 ||
      n != 19)
    return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60)
    return false;
  std::size_t i = 19;
  std::int64_t fraction = 0;
  if (i < t.size() && t[i] == '.') {
    // The scale runs 100, 10, 1 and then 0, so digits past the third are accepted but add nothing:
    // ".5" gives 500 and ".1239" gives 123.
    std::int64_t scale = 100;
    for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
      fraction += (t[i] - '0') * scale;
      scale /= 10;
    }
  }
  std::int64_t offset = 0;
  if (i < t.size() && t[i] == 'Z') {
    ++i;
  } else if (i + 6 == t.size() && (t[i] == '+' || t[i] == '-') &&
             t[i + 3] == ':') {
    int oh, om;
    if (std::sscanf(t.c_str() + i + 1, "%2d:%2d", &oh, &om) != 2) return false;
    // A zone with a plus sign is ahead of UTC, so the offset is subtracted below: 08:12+01:00 is
    // 07:12 UTC.
    offset = (t[i] == '-' ? -1 : 1) * (oh * 3600 + om * 60);
    i += 6;
  } else {
    return false;
  }
  if (i != t.size()) return false;
  const std::int64_t seconds =
      DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) *
          86400 +
      h * 3600 + mi * 60 + s - offset;
  ms = seconds * 1000 + fraction;
  return true;
}

// On false, parsed may already hold unreadable counts or runs, so a caller can't take it as
// untouched.
bool ReadActivityWatch(const std::string& path, ParsedEntries& parsed,
                       std::string* error) {
  const int fd = OpenInput(path, error);
  if (fd < 0) return false;
  JsonInput in(fd);
  // Three sorts fill at once while the file is read: each gets half.
  Reader r(std::max<std::size_t>(parsed.entries.budget / 2, 1));
  r.parsed = &parsed;
  const bool ok =
      nlohmann::json::sax_parse(JsonInputIterator{&in}, JsonInputIterator{}, &r);
  ::close(fd);
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // The input's own troubles are reported before the parser's, so that the message names the cause
  // and not a JSON error that may follow from it.
  if (!in.readError.empty()) return fail(path + ": " + in.readError);
  if (!in.refusal.empty())
    return fail(path + " line " + std::to_string(in.line) + ": " + in.refusal +
                ", so it is not read");
  if (!ok)
    return fail(path + " line " + std::to_string(in.line) + ": not JSON (" +
                r.errorText + ")");
  if (!r.topIsObject || !r.sawBuckets || !r.sawWindowBucket)
    return fail(path +
                ": not an ActivityWatch export (no bucket of window events)");
  if (in.cutStrings > 0)
    parsed.note = std::to_string(in.cutStrings) + " text" +
                  (in.cutStrings == 1 ? "" : "s") + " longer than " +
                  std::to_string(kMaxJsonString) +
                  " bytes cut there (the first in line " +
                  std::to_string(in.firstCutLine) + ")";
  Intervals away;
  std::string why;
  // MergeAway must come first, as it fills away; if it fails, CutAndJoin is not run.
  if (!MergeAway(r.away, away, why) || !CutAndJoin(r.windowEvents, away, parsed, why))
    return fail(path + ": " + why);
  return true;
}

}  // namespace tmx::logger
