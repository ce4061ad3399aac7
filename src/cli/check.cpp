#include "cli/check.h"

#include <map>
#include <utility>
#include <vector>

#include "config/config_slots.h"
#include "cli/run_walk.h"
#include "logdata/date_time.h"
#include "engine/match_table.h"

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

}  // namespace

int CheckConfiguration(const CfgSlots& cfg, std::string& out) {
  std::vector<std::string> lines;
  const ReportSettings settings = TakeReportSettings(cfg);
  if (!settings.dateProblem.empty()) {
    // The report's own words for a range an incomplete date leaves empty.
    lines.push_back("slots 2-3: " + settings.dateProblem);
  } else if (settings.endDay < settings.startDay) {
    lines.push_back("slots 2-3: the date range ends on " + cfg[kEndDateSlot] +
                    ", before it starts on " + cfg[kStartDateSlot]);
  }
  MatchTable t;
  BuildMatchTable(cfg, t);
  std::vector<Seen> seen(t.entries.size());
  std::string logError;
  // With no day in the range the log has nothing to show.
  const bool logRead = settings.dateProblem.empty() &&
                       WalkRuns(
                           settings, t,
                           [&](const RunSeen& run) {
                             if (run.winner == kNoMatch) return;
                             for (const RecordHit& h : *run.hits) {
                               Seen& s = seen[static_cast<size_t>(h.entry)];
                               s.occurs.Add(run.elapsed);
                               if (h.entry == run.winner) {
                                 s.wins.Add(run.elapsed);
                                 if (h.digitsOnly)
                                   s.winsThroughDigits.Add(run.elapsed);
                               } else {
                                 s.lostTo[run.winner].Add(run.elapsed);
                               }
                             }
                           },
                           logError);
  if (!logError.empty()) lines.push_back("slot 1: " + logError);

  for (size_t i = 0; i < t.entries.size(); ++i) {
    const MatchEntry& e = t.entries[i];
    const std::string at = "slot " + std::to_string(e.slot) + ": " +
                           Quoted(e.text) + " (category " +
                           std::to_string(e.category) + ")";
    // Without the log: what the string is, and what stands before it.
    bool alwaysShadowed = false;
    if (HasLowerCase(e.text)) {
      lines.push_back(
          at +
          " has lower-case letters and never matches: the records are upper case");
    }
    if (e.text.front() == ' ' || e.text.back() == ' ') {
      lines.push_back(
          at + " has blanks at its " +
          (e.text.front() == ' '
               ? (e.text.back() == ' ' ? "start and end" : "start")
               : "end") +
          ": it matches only where the record has them (the category editor"
          " drops blanks at the end when it next saves the category)");
    }
    if (AllDigits(e.text)) {
      lines.push_back(
          at +
          " is all digits and matches the date, time or elapsed digits of records");
    }
    for (size_t j = 0; j < i; ++j) {
      const MatchEntry& earlier = t.entries[j];
      if (e.text.find(earlier.text) == std::string::npos) continue;
      const std::string which = "slot " + std::to_string(earlier.slot) + " " +
                                Quoted(earlier.text) + " (category " +
                                std::to_string(earlier.category) + ")";
      if (earlier.text == e.text) {
        lines.push_back(at + " repeats " + which + " and never wins");
      } else if (earlier.category != e.category) {
        lines.push_back(at + " can never win: it contains " + which +
                        ", earlier in the table");
      } else {
        lines.push_back(at + " adds nothing: it contains " + which +
                        " of the same category");
      }
      alwaysShadowed = true;
      break;
    }
    if (!logRead) continue;
    // On the log, in the date range.
    const Seen& s = seen[i];
    if (!alwaysShadowed && s.occurs.runs > 0 && s.wins.runs == 0) {
      std::pair<std::int32_t, RunTotal> most{kNoMatch, RunTotal{}};
      for (const auto& [winner, time] : s.lostTo) {
        if (time.seconds > most.second.seconds || most.first == kNoMatch)
          most = {winner, time};
      }
      const MatchEntry& w = t.entries[static_cast<size_t>(most.first)];
      lines.push_back(at + " never wins in the date range: the " +
                      Runs(s.occurs.runs) + " (" +
                      FormatHoursMinutes64(s.occurs.seconds) +
                      ") it occurs in go to earlier strings, most to slot " +
                      std::to_string(w.slot) + " " + Quoted(w.text) +
                      " (category " + std::to_string(w.category) + ")");
    }
    if (!AllDigits(e.text) && s.winsThroughDigits.runs > 0) {
      lines.push_back(
          at + " takes " + FormatHoursMinutes64(s.winsThroughDigits.seconds) +
          " (" + Runs(s.winsThroughDigits.runs) +
          ") in the date range through the date, time or elapsed digits");
    }
  }
  for (const std::string& line : lines) out += line + "\n";
  out += lines.empty() ? "no problems found\n"
                       : std::to_string(lines.size()) +
                             (lines.size() == 1 ? " problem\n" : " problems\n");
  return static_cast<int>(lines.size());
}

}  // namespace tmx
