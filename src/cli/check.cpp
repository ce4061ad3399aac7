#include "cli/check.h"

#include <map>
#include <utility>
#include <vector>

#include "cli/mode_text.h"
#include "config/config_slots.h"
#include "engine/matcher.h"
#include "engine/run_walk.h"
#include "logdata/date_time.h"

namespace tmx {

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

bool AllDigits(const std::string& s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return !s.empty();
}

bool HasLowerCase(const std::string& s) {
  for (char c : s) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

// Per entry, what the log showed of it in the date range.
struct Seen {
  RunTotal occurs;             // runs it occurs in
  RunTotal wins;               // runs it decided
  RunTotal winsThroughDigits;  // of those, runs where it was only in the digits
  std::map<std::int32_t, RunTotal>
      lostTo;  // the earlier strings that took them
};

// What the rules look at: the configuration, its table and what the log
// showed of each entry.
struct Facts {
  const CfgSlots& cfg;
  ReportSettings settings;
  Matcher table{};
  // Per entry, the first earlier entry it contains, or -1.
  std::vector<int> containsEarlier{};
  bool logRead = false;
  std::string logError{};
  std::vector<Seen> seen{};  // per entry, when the log was read
};

// Every run of the date range counted for the entries it holds. With no day
// in the range the log has nothing to show.
void CountOnLog(Facts& f) {
  f.seen.assign(f.table.entries.size(), Seen{});
  if (!f.settings.dateProblem.empty()) return;
  f.logRead = WalkRuns(
      f.settings, f.table,
      [&](const RunSeen& run) {
        if (run.winner == kNoMatch) return;
        for (const RecordHit& h : *run.hits) {
          Seen& s = f.seen[static_cast<size_t>(h.entry)];
          s.occurs.Add(run.elapsed);
          if (h.entry == run.winner) {
            s.wins.Add(run.elapsed);
            if (h.digitsOnly) s.winsThroughDigits.Add(run.elapsed);
          } else {
            s.lostTo[run.winner].Add(run.elapsed);
          }
        }
      },
      f.logError);
}

std::vector<int> ContainsEarlier(const Matcher& t) {
  std::vector<int> earlier(t.entries.size(), -1);
  for (size_t i = 0; i < t.entries.size(); ++i) {
    for (size_t j = 0; j < i && earlier[i] < 0; ++j) {
      if (t.entries[i].text.find(t.entries[j].text) != std::string::npos)
        earlier[i] = static_cast<int>(j);
    }
  }
  return earlier;
}

// "slot 52 "WP" (category 2)"
std::string Named(const MatchEntry& e, const char* between) {
  return "slot " + std::to_string(e.slot) + between + Quoted(e.text) +
         " (category " + std::to_string(e.category) + ")";
}

// A rule of the whole configuration: its line, or "" when it holds.
using ConfigRule = std::string (*)(const Facts& f);

std::string DateRangeRule(const Facts& f) {
  // The report's own words for a range an incomplete date leaves empty.
  if (!f.settings.dateProblem.empty())
    return "slots 2-3: " + f.settings.dateProblem;
  if (f.settings.endDay < f.settings.startDay)
    return "slots 2-3: the date range ends on " + f.cfg[kEndDateSlot] +
           ", before it starts on " + f.cfg[kStartDateSlot];
  return "";
}

std::string LogRule(const Facts& f) {
  return f.logError.empty() ? "" : "slot 1: " + f.logError;
}

// A rule of one entry: what follows its name on its line, or "" when it
// holds. The first four need only the table, the rest the log.
using EntryRule = std::string (*)(const Facts& f, size_t i);

std::string LowerCaseRule(const Facts& f, size_t i) {
  if (!HasLowerCase(f.table.entries[i].text)) return "";
  return " has lower-case letters and never matches: the records are upper "
         "case";
}

std::string BlankEndsRule(const Facts& f, size_t i) {
  const std::string& text = f.table.entries[i].text;
  const bool start = text.front() == ' ', end = text.back() == ' ';
  if (!start && !end) return "";
  return std::string(" has blanks at its ") +
         (start ? (end ? "start and end" : "start") : "end") +
         ": it matches only where the record has them (the category editor"
         " drops blanks at the end when it next saves the category)";
}

std::string AllDigitsRule(const Facts& f, size_t i) {
  if (!AllDigits(f.table.entries[i].text)) return "";
  return " is all digits and matches the date, time or elapsed digits of "
         "records";
}

std::string ContainsEarlierRule(const Facts& f, size_t i) {
  if (f.containsEarlier[i] < 0) return "";
  const MatchEntry& e = f.table.entries[i];
  const MatchEntry& earlier =
      f.table.entries[static_cast<size_t>(f.containsEarlier[i])];
  const std::string which = Named(earlier, " ");
  if (earlier.text == e.text) return " repeats " + which + " and never wins";
  if (earlier.category != e.category)
    return " can never win: it contains " + which + ", earlier in the table";
  return " adds nothing: it contains " + which + " of the same category";
}

// An entry that could win but lost every run it occurs in, named with the
// one that took the most time from it.
std::string NeverWinsRule(const Facts& f, size_t i) {
  if (!f.logRead || f.containsEarlier[i] >= 0) return "";
  const Seen& s = f.seen[i];
  if (s.occurs.runs == 0 || s.wins.runs > 0) return "";
  std::pair<std::int32_t, RunTotal> most{kNoMatch, RunTotal{}};
  for (const auto& [winner, time] : s.lostTo) {
    if (time.seconds > most.second.seconds || most.first == kNoMatch)
      most = {winner, time};
  }
  const MatchEntry& w = f.table.entries[static_cast<size_t>(most.first)];
  return " never wins in the date range: the " + Runs(s.occurs.runs) + " (" +
         FormatHoursMinutes64(s.occurs.seconds) +
         ") it occurs in go to earlier strings, most to " + Named(w, " ");
}

std::string WinsThroughDigitsRule(const Facts& f, size_t i) {
  if (!f.logRead || AllDigits(f.table.entries[i].text)) return "";
  const RunTotal& won = f.seen[i].winsThroughDigits;
  if (won.runs == 0) return "";
  return " takes " + FormatHoursMinutes64(won.seconds) + " (" + Runs(won.runs) +
         ") in the date range through the date, time or elapsed digits";
}

// The rules, each run in turn: the configuration's first, then every
// entry's in table order.
constexpr ConfigRule kConfigRules[] = {DateRangeRule, LogRule};
constexpr EntryRule kEntryRules[] = {LowerCaseRule, BlankEndsRule,
                                     AllDigitsRule, ContainsEarlierRule,
                                     NeverWinsRule, WinsThroughDigitsRule};

std::vector<std::string> Problems(const Facts& f) {
  std::vector<std::string> lines;
  for (ConfigRule rule : kConfigRules) {
    std::string line = rule(f);
    if (!line.empty()) lines.push_back(std::move(line));
  }
  for (size_t i = 0; i < f.table.entries.size(); ++i) {
    const std::string at = Named(f.table.entries[i], ": ");
    for (EntryRule rule : kEntryRules) {
      const std::string problem = rule(f, i);
      if (!problem.empty()) lines.push_back(at + problem);
    }
  }
  return lines;
}

}  // namespace

int CheckConfiguration(const CfgSlots& cfg, std::string& out) {
  Facts f{.cfg = cfg, .settings = TakeReportSettings(cfg)};
  BuildCategoryMatcher(cfg, f.table);
  f.containsEarlier = ContainsEarlier(f.table);
  CountOnLog(f);
  const std::vector<std::string> lines = Problems(f);
  for (const std::string& line : lines) out += line + "\n";
  out += lines.empty() ? "no problems found\n"
                       : std::to_string(lines.size()) +
                             (lines.size() == 1 ? " problem\n" : " problems\n");
  return static_cast<int>(lines.size());
}

}  // namespace tmx
