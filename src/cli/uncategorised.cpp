#include "cli/uncategorised.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "cli/run_walk.h"
#include "logdata/date_time.h"
#include "report/match_table.h"
#include "report/report_state.h"
#include "report/summary_report.h"

namespace tmx {

namespace {

// Distinct programs and commands kept; beyond these, new ones are counted
// in the totals only, so memory stays bounded on any log.
constexpr size_t kMaxPrograms = 20000;
constexpr size_t kMaxCommands = 50000;
// Commands listed under each program.
constexpr size_t kCommandsShown = 5;

std::string Figures(const RunTotal& t, std::int64_t total) {
  return FormatHoursMinutes64(t.seconds) + "  " + Runs(t.runs) + "  " +
         PercentText(t.seconds, total) + "%";
}

struct Program {
  RunTotal time;
  std::map<std::string, RunTotal> commands;
};

// What a suggested string would catch, from a second reading of the log.
struct Catch {
  std::string text;
  std::array<RunTotal, kCategories + 1> byCategory{};  // runs containing it
  std::map<std::string, RunTotal> otherPrograms;  // uncategorised, not its own
};

}  // namespace

std::string ProgramOf(std::string_view command) {
  size_t start = command.find_first_not_of(' ');
  if (start == std::string_view::npos) return "";
  size_t end = command.find(' ', start);
  std::string_view word =
      command.substr(start, end == std::string_view::npos ? end : end - start);
  // A quoted program name ("C:\MY TOOLS\X.EXE" cut at its blank) loses its
  // quotes.
  while (!word.empty() && (word.front() == '"' || word.front() == '\''))
    word.remove_prefix(1);
  while (!word.empty() && (word.back() == '"' || word.back() == '\''))
    word.remove_suffix(1);
  size_t slash = word.find_last_of("/\\");
  if (slash != std::string_view::npos) word.remove_prefix(slash + 1);
  size_t dot = word.find_last_of('.');
  if (dot != std::string_view::npos && dot > 0) word = word.substr(0, dot);
  return std::string(word);
}

int Uncategorised(const CfgSlots& cfg, int top, std::string& out,
                  std::string& error) {
  MatchTable t;
  BuildMatchTable(cfg, t);
  const ReportSettings settings = TakeReportSettings(cfg);
  std::map<std::string, Program> programs;
  RunTotal total;
  RunTotal unlisted;  // runs of programs or commands beyond the limits
  size_t commands = 0;
  bool ok = WalkRuns(
      settings, t,
      [&](const RunSeen& run) {
        if (run.category != 0) return;
        total.Add(run.elapsed);
        std::string name = ProgramOf(run.command);
        auto it = programs.find(name);
        if (it == programs.end()) {
          if (programs.size() >= kMaxPrograms) {
            unlisted.Add(run.elapsed);
            return;
          }
          it = programs.emplace(name, Program{}).first;
        }
        it->second.time.Add(run.elapsed);
        std::string command = CommandKey(run.command);
        auto c = it->second.commands.find(command);
        if (c == it->second.commands.end()) {
          if (commands >= kMaxCommands) return;
          ++commands;
          c = it->second.commands.emplace(command, RunTotal{}).first;
        }
        c->second.Add(run.elapsed);
      },
      error, false);
  if (!ok) return 1;

  std::vector<std::pair<std::string, const Program*>> order;
  for (const auto& [name, p] : programs) order.emplace_back(name, &p);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) {
                     return a.second->time.seconds > b.second->time.seconds;
                   });
  const size_t shown = std::min(order.size(), static_cast<size_t>(top));

  // What each suggestion would catch: one more reading of the log.
  std::vector<Catch> catches(shown);
  for (size_t i = 0; i < shown; ++i) catches[i].text = order[i].first;
  if (shown > 0) {
    ok = WalkRuns(
        settings, t,
        [&](const RunSeen& run) {
          std::string program;
          bool haveProgram = false;
          for (size_t i = 0; i < shown; ++i) {
            Catch& c = catches[i];
            if (c.text.empty() ||
                run.text.find(c.text) == std::string_view::npos)
              continue;
            if (run.category != 0) {
              c.byCategory[run.category].Add(run.elapsed);
              continue;
            }
            if (!haveProgram) {
              program = ProgramOf(run.command);
              haveProgram = true;
            }
            if (program != c.text) c.otherPrograms[program].Add(run.elapsed);
          }
        },
        error, false);
    if (!ok) return 1;
  }

  out += "Uncategorised time from " +
         FormatYmdAsMdy(DateNumberToYmd(settings.startDay)) + " to " +
         FormatYmdAsMdy(DateNumberToYmd(settings.endDay)) + " in " +
         settings.logName + ": " + FormatHoursMinutes64(total.seconds) +
         " in " + Runs(total.runs) + "\n";
  if (order.size() > shown) {
    out += "(the " + std::to_string(shown) +
           (shown == 1 ? " program" : " programs") +
           " with the most of it, of " + std::to_string(order.size()) + ")\n";
  }
  if (unlisted.runs > 0) {
    out += "(" + FormatHoursMinutes64(unlisted.seconds) + " in " +
           Runs(unlisted.runs) + " of programs beyond the first " +
           std::to_string(kMaxPrograms) + " are not listed)\n";
  }
  for (size_t i = 0; i < shown; ++i) {
    const std::string& name = order[i].first;
    const Program& p = *order[i].second;
    out += "\n" + (name.empty() ? std::string("(no command)") : name) + "  " +
           Figures(p.time, total.seconds) + "\n";
    std::vector<std::pair<std::string, RunTotal>> cmds(p.commands.begin(),
                                                       p.commands.end());
    std::stable_sort(cmds.begin(), cmds.end(),
                     [](const auto& a, const auto& b) {
                       return a.second.seconds > b.second.seconds;
                     });
    RunTotal rest = p.time;
    for (size_t k = 0; k < cmds.size() && k < kCommandsShown; ++k) {
      out += "    " + Figures(cmds[k].second, total.seconds) + "  \"" +
             cmds[k].first + "\"\n";
      rest.seconds -= cmds[k].second.seconds;
      rest.runs -= cmds[k].second.runs;
    }
    if (rest.runs > 0) {
      out += "    " + Figures(rest, total.seconds) + "  in other commands\n";
    }
    if (name.empty()) continue;
    const Catch& c = catches[i];
    out += "  suggested match string \"" + name + "\": catches its " +
           Runs(p.time.runs) + " wherever it stands in the table\n";
    bool more = false;
    for (int k = 1; k <= kCategories; ++k) {
      const RunTotal& taken = c.byCategory[k];
      if (taken.runs == 0) continue;
      out += "    would take " + FormatHoursMinutes64(taken.seconds) + " (" +
             Runs(taken.runs) + ") from " + DescribeCategory(cfg, k) +
             " when it stands before that category's strings\n";
      more = true;
    }
    std::vector<std::pair<std::string, RunTotal>> others(
        c.otherPrograms.begin(), c.otherPrograms.end());
    std::stable_sort(others.begin(), others.end(),
                     [](const auto& a, const auto& b) {
                       return a.second.seconds > b.second.seconds;
                     });
    RunTotal otherRest;
    for (size_t k = 0; k < others.size(); ++k) {
      const RunTotal& time = others[k].second;
      if (k >= kCommandsShown) {
        otherRest.seconds += time.seconds;
        otherRest.runs += time.runs;
        continue;
      }
      out += "    would also catch " + FormatHoursMinutes64(time.seconds) +
             " (" + Runs(time.runs) + ") of the uncategorised program " +
             (others[k].first.empty() ? std::string("(no command)")
                                      : others[k].first) +
             "\n";
      more = true;
    }
    if (otherRest.runs > 0) {
      out += "    would also catch " + FormatHoursMinutes64(otherRest.seconds) +
             " (" + Runs(otherRest.runs) + ") of " +
             std::to_string(others.size() - kCommandsShown) +
             " other uncategorised programs\n";
    }
    if (!more) out += "    and nothing else in the date range\n";
  }
  return 0;
}

}  // namespace tmx
