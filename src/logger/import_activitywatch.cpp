#include "logger/import_activitywatch.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <vector>

#include "logger/input_file.h"

namespace tmx::logger {

namespace {

// Events of one window closer than this are one run: the watcher's
// heartbeats leave small gaps.
constexpr std::int64_t kJoinGapMs = 60 * 1000;

struct Event {
  std::int64_t start;  // ms since 1970
  std::int64_t end;
  std::uint32_t what;  // window number; for afk buckets 1 when away
};

enum class BucketKind { Unknown, Window, Afk, Other };

// Follows the nesting of the export and keeps what the import needs.
struct Reader {
  using json = nlohmann::json;
  // The keys down to the current value; "[" for an array element.
  std::vector<std::string> path;
  std::string pendingKey;
  int depth = 0;
  bool topIsObject = false, sawBuckets = false;

  std::unordered_map<std::string, std::uint32_t> windowNumbers;
  std::vector<std::string> windows;
  std::vector<Event> windowEvents, away;

  // The bucket being read.
  BucketKind kind = BucketKind::Unknown;
  std::string bucketId;
  std::vector<Event> bucketEvents;
  bool sawWindowBucket = false;

  // The event being read.
  std::string timestamp, app, title, status;
  double duration = -1;
  std::int64_t eventNumber = 0;
  ParsedEntries* parsed = nullptr;

  std::size_t errorByte = 0;
  std::string errorText;

  // Depth in path: 0 the top object, 1 buckets, 2 a bucket, 3 its events
  // array, 4 an event, 5 its data.
  bool InBuckets() const { return path.size() >= 1 && path[0] == "buckets"; }
  bool InEvent() const {
    return InBuckets() && path.size() >= 4 && path[2] == "events" &&
           path[3] == "[";
  }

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

  void StartContainer(bool isObject) {
    if (depth++ == 0) {
      topIsObject = isObject;
      return;
    }
    path.push_back(pendingKey.empty() ? "[" : pendingKey);
    pendingKey.clear();
    if (path.size() == 1 && path[0] == "buckets" && isObject) sawBuckets = true;
    if (InBuckets() && path.size() == 2) {
      kind = BucketKind::Unknown;
      bucketId = path[1];
      bucketEvents.clear();
    }
    if (InEvent() && path.size() == 4) {
      timestamp.clear(), app.clear(), title.clear(), status.clear();
      duration = -1;
      ++eventNumber;
    }
  }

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
    if (!ParseIsoTime(timestamp, start) || duration < 0 || duration > 1e9) {
      NoteUnreadable(*parsed, eventNumber,
                     "an event without a valid timestamp and duration");
      return;
    }
    const Event e{
        start, start + static_cast<std::int64_t>(duration * 1000.0 + 0.5), 0};
    if (!status.empty() && app.empty() && title.empty()) {
      bucketEvents.push_back({e.start, e.end, status == "afk" ? 1u : 0u});
      return;
    }
    std::string name = app;
    if (!title.empty()) name += (name.empty() ? "" : " - ") + title;
    if (name.size() > kKeepPerLine) name.resize(kKeepPerLine);
    auto [it, added] = windowNumbers.try_emplace(
        name, static_cast<std::uint32_t>(windows.size()));
    if (added) windows.push_back(name);
    bucketEvents.push_back({e.start, e.end, it->second});
  }

  void EndBucket() {
    BucketKind k = kind;
    // A bucket without its type is known by the watcher's name.
    if (k == BucketKind::Unknown) {
      if (bucketId.rfind("aw-watcher-window", 0) == 0) k = BucketKind::Window;
      if (bucketId.rfind("aw-watcher-afk", 0) == 0) k = BucketKind::Afk;
    }
    if (k == BucketKind::Window) {
      sawWindowBucket = true;
      windowEvents.insert(windowEvents.end(), bucketEvents.begin(),
                          bucketEvents.end());
    } else if (k == BucketKind::Afk) {
      for (const Event& e : bucketEvents)
        if (e.what == 1) away.push_back(e);
    }
    std::vector<Event>().swap(bucketEvents);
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
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& ex) {
    errorByte = position;
    errorText = ex.what();
    return false;
  }
};

// The line of a byte position, counted in the file again.
std::int64_t LineAt(const std::string& path, std::size_t byte) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return 0;
  std::int64_t line = 1;
  for (std::size_t i = 1; i < byte; ++i) {
    const int c = std::fgetc(f);
    if (c == EOF) break;
    if (c == '\n') ++line;
  }
  std::fclose(f);
  return line;
}

// Days from 1970-01-01 to a date of the Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

bool ParseIsoTime(const std::string& t, std::int64_t& ms) {
  int y, mo, d, h, mi, s, n = 0;
  if (std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi,
                  &s, &n) != 6 ||
      n != 19)
    return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60)
    return false;
  std::size_t i = 19;
  std::int64_t fraction = 0;
  if (i < t.size() && t[i] == '.') {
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

bool ReadActivityWatch(const std::string& path, ParsedEntries& parsed,
                       std::string* error) {
  const int fd = OpenInput(path, error);
  if (fd < 0) return false;
  std::FILE* f = ::fdopen(fd, "rb");
  if (f == nullptr) {
    ::close(fd);
    if (error) *error = path + ": cannot be read";
    return false;
  }
  Reader r;
  r.parsed = &parsed;
  const bool ok = nlohmann::json::sax_parse(f, &r);
  std::fclose(f);
  if (!ok) {
    if (error)
      *error = path + " line " + std::to_string(LineAt(path, r.errorByte)) +
               ": not JSON (" + r.errorText + ")";
    return false;
  }
  if (!r.topIsObject || !r.sawBuckets || !r.sawWindowBucket) {
    if (error)
      *error =
          path + ": not an ActivityWatch export (no bucket of window events)";
    return false;
  }

  // Away time, merged, cut out of the window events.
  std::sort(r.away.begin(), r.away.end(),
            [](const Event& a, const Event& b) { return a.start < b.start; });
  std::vector<Event> away;
  for (const Event& e : r.away) {
    if (!away.empty() && e.start <= away.back().end) {
      away.back().end = std::max(away.back().end, e.end);
    } else {
      away.push_back(e);
    }
  }
  std::vector<Event>().swap(r.away);
  std::sort(r.windowEvents.begin(), r.windowEvents.end(),
            [](const Event& a, const Event& b) { return a.start < b.start; });

  struct Run {
    std::int64_t start, last, active;  // ms
    std::uint32_t what;
  };
  std::vector<Run> runs;
  const auto addPiece = [&](std::int64_t start, std::int64_t end,
                            std::uint32_t what) {
    if (end <= start) return;
    if (!runs.empty() && runs.back().what == what &&
        start - runs.back().last <= kJoinGapMs && start >= runs.back().start) {
      runs.back().last = std::max(runs.back().last, end);
      runs.back().active += end - start;
    } else {
      runs.push_back({start, end, end - start, what});
    }
  };
  std::size_t a = 0;
  for (const Event& e : r.windowEvents) {
    while (a < away.size() && away[a].end <= e.start) ++a;
    std::int64_t from = e.start;
    for (std::size_t k = a; k < away.size() && away[k].start < e.end; ++k) {
      addPiece(from, std::min(e.end, away[k].start), e.what);
      from = std::max(from, away[k].end);
    }
    addPiece(from, e.end, e.what);
  }
  parsed.leftOutWhy = "left out as shorter than a second";
  for (const Run& run : runs) {
    const std::int64_t seconds = (run.active + 500) / 1000;
    if (seconds == 0) {
      ++parsed.leftOut;
      continue;
    }
    AddRun(parsed, static_cast<std::time_t>(run.start / 1000), seconds,
           r.windows[run.what]);
  }
  return true;
}

}  // namespace tmx::logger
