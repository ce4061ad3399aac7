#include "cli/explain.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

#include "cli/mode_text.h"
#include "engine/matcher.h"
#include "engine/run_walk.h"
#include "logdata/date_time.h"
#include "logdata/log_reader.h"

namespace tmx {

namespace {

// Distinct commands counted; beyond this a new command is left out, so
// memory stays bounded on any log.
constexpr size_t kMaxGroups = 50000;

constexpr const char* kThroughDigits =
    "through the date, time or elapsed digits";

std::string Plural(std::int64_t n, const char* one) {
  return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

// How one string is found: at a character of the text shown, or only in the
// digits of (some of) the runs.
struct Found {
  std::int32_t entry = 0;
  size_t at = 0;        // 1-based character; for a command, 0 when not in it
  bool digits = false;  // one text: it occurs only in the digits
  std::int64_t digitRuns = 0;  // runs where it occurs only in the digits
  std::int64_t blankRuns = 0;  // runs where it starts in characters 17-18 only
};

void WriteFindings(const Matcher& t, const CfgSlots& cfg, int category,
                   const std::vector<Found>& found, std::int64_t runs,
                   std::string& out) {
  out += "  goes to " + DescribeCategory(cfg, category) + "\n";
  if (found.empty()) {
    out += "  no match string occurs in it\n";
    return;
  }
  auto where = [&](const Found& f) {
    if (runs == 0) {  // one text: where it is in that text
      return " at character " + std::to_string(f.at) +
             (f.digits ? std::string(", ") + kThroughDigits : std::string());
    }
    if (f.at != 0) return " at character " + std::to_string(f.at);
    std::string text;
    auto share = [&](std::int64_t n) {
      return " (" + std::to_string(n) + " of " + Plural(runs, "run") + ")";
    };
    if (f.digitRuns > 0)
      text = std::string(" ") + kThroughDigits + share(f.digitRuns);
    if (f.blankRuns > 0) {
      text += std::string(text.empty() ? "" : ",") +
              " across characters 17-18" + share(f.blankRuns);
    }
    return text;
  };
  out += "  won by " + DescribeEntry(t, cfg, found.front().entry) +
         where(found.front()) + "\n";
  if (found.size() == 1) {
    out += "  no other match string occurs in it\n";
    return;
  }
  out += "  also found, lost on table order:\n";
  for (size_t i = 1; i < found.size(); ++i) {
    out +=
        "    " + DescribeEntry(t, cfg, found[i].entry) + where(found[i]) + "\n";
  }
}

// The text as the log would hold it: the first record the reader makes of it.
std::string AsLogged(const std::string& text) {
  LogReader reader;
  reader.OpenLogFromMemory(text);
  std::string held(reader.ReadLogRecord().text);
  reader.CloseLog();
  return held;
}

bool IsRecordLine(const std::string& text) {
  if (text.size() < kDigitsEnd) return false;
  for (size_t i = 0; i < kDigitsEnd; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

void ExplainText(const Matcher& t, const CfgSlots& cfg,
                 const std::string& given, std::string& out) {
  const std::string text = AsLogged(given);
  std::vector<Found> found;
  if (IsRecordLine(text)) {
    std::vector<RecordHit> hits;
    HitsIn(t, text, hits);
    for (const RecordHit& h : hits) {
      found.push_back(Found{h.entry, h.first + 1, h.digitsOnly, 0, 0});
    }
  } else {
    std::vector<EntryHit> hits;
    EntriesIn(t, text, 0, text.size(), hits);
    for (const EntryHit& h : hits)
      found.push_back(Found{h.entry, h.first + 1, false, 0, 0});
  }
  out += "\"" + text + "\"\n";
  // The category is the classifier's own answer; the first string found is
  // the one that gave it.
  WriteFindings(t, cfg, Classify(t, text), found, 0, out);
}

struct Group {
  std::int64_t seconds = 0;
  std::int64_t runs = 0;
  int category = 0;
  std::int32_t winner = kNoMatch;
  std::map<std::int32_t, Found> found;  // by entry: table order
};

using GroupKey = std::pair<std::string, std::int32_t>;

struct GroupHash {
  size_t operator()(const GroupKey& k) const {
    return std::hash<std::string>()(k.first) ^
           (static_cast<size_t>(k.second) * 0x9E3779B97F4A7C15ull);
  }
};

// Where a string was found in one more run of the group.
void AddFound(Group& g, const RecordHit& h) {
  Found& f = g.found[h.entry];
  f.entry = h.entry;
  if (h.first == std::string_view::npos) {
    // Past what a record too long to hold keeps: no place to name.
  } else if (h.inCommand != std::string_view::npos) {
    f.at = h.inCommand + 1;
  } else if (h.digitsOnly) {
    ++f.digitRuns;
  } else {
    ++f.blankRuns;
  }
}

// The runs of the log, one group per command and winning string: the
// digits can make two runs of one command go to different categories.
struct Groups {
  std::unordered_map<GroupKey, Group, GroupHash> byKey;
  bool full = false;
  GroupKey key;  // reused, so a command seen before costs no allocation

  void Add(const RunSeen& run) {
    if (run.command.size() <= kCommandShown) {
      key.first.assign(run.command);
    } else {
      key.first = CommandKey(run.command);
    }
    key.second = run.winner;
    auto it = byKey.find(key);
    if (it == byKey.end()) {
      if (byKey.size() >= kMaxGroups) {
        full = true;
        return;
      }
      it = byKey.emplace(key, Group{}).first;
    }
    Group& g = it->second;
    g.seconds += run.elapsed;
    ++g.runs;
    g.category = run.category;
    g.winner = run.winner;
    for (const RecordHit& h : *run.hits) AddFound(g, h);
  }
};

using GroupItem = std::pair<const GroupKey, Group>;

// The `top` groups with the most time, then the most runs, then by command.
std::vector<const GroupItem*> TopGroups(const Groups& groups, int top) {
  std::vector<const GroupItem*> order;
  for (const auto& g : groups.byKey) order.push_back(&g);
  std::sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
    if (a->second.seconds != b->second.seconds)
      return a->second.seconds > b->second.seconds;
    if (a->second.runs != b->second.runs)
      return a->second.runs > b->second.runs;
    return a->first < b->first;
  });
  if (order.size() > static_cast<size_t>(top))
    order.resize(static_cast<size_t>(top));
  return order;
}

void WriteTopHeading(const ReportSettings& settings, size_t shown, bool full,
                     std::string& out) {
  out += "The " + Plural(static_cast<std::int64_t>(shown), "command") +
         " with the most time from " +
         FormatYmdAsMdy(DateNumberToYmd(settings.startDay)) + " to " +
         FormatYmdAsMdy(DateNumberToYmd(settings.endDay)) + " in " +
         settings.logName + ":\n";
  if (full) {
    out += "(more than " + std::to_string(kMaxGroups) +
           " different commands: later new ones are not counted)\n";
  }
}

void WriteGroup(const Matcher& t, const CfgSlots& cfg,
                const GroupItem& item, std::string& out) {
  const Group& g = item.second;
  std::vector<Found> found;
  // The winner first, then the others in table order.
  if (g.winner != kNoMatch) found.push_back(g.found.at(g.winner));
  for (const auto& [e, f] : g.found) {
    if (e != g.winner) found.push_back(f);
  }
  out += "\n\"" + item.first.first + "\": " + FormatHoursMinutes64(g.seconds) +
         " in " + Plural(g.runs, "run") + "\n";
  WriteFindings(t, cfg, g.category, found, g.runs, out);
}

// The `top` commands of the log with the most time in the date range.
int ExplainLog(const Matcher& t, const CfgSlots& cfg, std::string& out,
               std::string& error, int top) {
  const ReportSettings settings = TakeReportSettings(cfg);
  Groups groups;
  if (!WalkRuns(
          settings, t, [&groups](const RunSeen& run) { groups.Add(run); },
          error))
    return 1;
  const std::vector<const GroupItem*> order = TopGroups(groups, top);
  WriteTopHeading(settings, order.size(), groups.full, out);
  for (const GroupItem* item : order) WriteGroup(t, cfg, *item, out);
  return 0;
}

}  // namespace

int Explain(const CfgSlots& cfg, const std::vector<std::string>& texts,
            std::string& out, std::string& error, int top) {
  Matcher t;
  BuildCategoryMatcher(cfg, t);
  if (texts.empty()) return ExplainLog(t, cfg, out, error, top);
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += "\n";
    ExplainText(t, cfg, texts[i], out);
  }
  return 0;
}

}  // namespace tmx
