/*
 * Lists the programs whose runs fell into no category, with the time they took, their largest
 * commands and a match string that would catch each one. Uncategorised reads the log twice with
 * the same table and settings: the first pass groups the runs into Gathered, the second,
 * FindCatches, tests the names of the listed programs against each run in the date range. The
 * second pass needs the first one's ranking, so the order is fixed. Text goes to the output only
 * after both have succeeded, so a failure leaves just the error.
 */
#include "cli/uncategorised.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "cli/mode_text.h"
#include "engine/matcher.h"
#include "engine/run_walk.h"
#include "logdata/date_time.h"
#include "report/summary_report.h"

namespace tmx {

namespace {

// Distinct programs and commands kept; beyond these, new ones are counted
// in the totals only, so memory stays bounded on any log.
constexpr size_t kMaxPrograms = 20000;
// Counted over all programs together, not for each one.
constexpr size_t kMaxCommands = 50000;
// Commands listed under each program.
constexpr size_t kCommandsShown = 5;

// The widths that line up the figures of every line: those of the largest
// figures, the total's.
struct Columns {
  size_t time = 7;
  size_t runs = 1;
  size_t name = 0;  // the programs' names in their heading lines
};

std::string RightAligned(const std::string& text, size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text
                             : text;
}

// "HHHH:MM  N runs  PPP%", each in its column; "1 run " keeps the column of
// "runs".
std::string Figures(const RunTotal& t, std::int64_t total, const Columns& c) {
  return RightAligned(FormatHoursMinutes64(t.seconds), c.time) + "  " +
         RightAligned(std::to_string(t.runs), c.runs) +
         (t.runs == 1 ? " run " : " runs") + "  " +
         RightAligned(PercentText(t.seconds, total), 3) + "%";
}

struct Program {
  RunTotal time;
  std::map<std::string, RunTotal> commands;
};

// What a suggested string would catch, from a second reading of the log.
struct Catch {
  std::string text;
  // Indexed by category number from 1 to kCategories; element 0 stays empty, as uncategorised runs
  // go to otherPrograms or are skipped as the program's own.
  std::array<RunTotal, kCategories + 1> byCategory{};  // runs containing it
  std::map<std::string, RunTotal> otherPrograms;  // uncategorised, not its own
};

}  // namespace

// Takes the first word up to a blank, then strips quotes, directories and the last extension, in
// that order: "/usr/bin/gcc -c a.c" gives gcc. The result is an unbroken piece of the command,
// which is why it can also serve as a match string for that program's runs. It is empty when the
// command is blank or the word ends in a slash.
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

namespace {

// What the first reading of the log gathers: the uncategorised time by
// program and command.
struct Gathered {
  std::map<std::string, Program> programs;
  RunTotal total;
  RunTotal unlisted;  // runs of programs or commands beyond the limits
  size_t commands = 0;

  // The total takes in every uncategorised run before either limit is applied, so the percentages
  // are shares of all the uncategorised time, listed or not.
  void Add(const RunSeen& run) {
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
      // The run is already in the program's time, so PrintCommands still shows it under the other
      // commands.
      if (commands >= kMaxCommands) return;
      ++commands;
      c = it->second.commands.emplace(command, RunTotal{}).first;
    }
    c->second.Add(run.elapsed);
  }
};

// One more reading of the log: what each suggestion would catch.
bool FindCatches(const ReportSettings& settings, const Matcher& t,
                 std::vector<Catch>& catches, std::string& error) {
  // With nothing uncategorised there is no string to test, so the second reading is spared.
  if (catches.empty()) return true;
  return WalkRuns(
      settings, t,
      [&](const RunSeen& run) {
        std::string program;
        bool haveProgram = false;
        // Each suggestion is judged as if it alone were added, so one run may count under several
        // of them.
        for (Catch& c : catches) {
          if (c.text.empty() || run.text.find(c.text) == std::string_view::npos)
            continue;
          if (run.category != 0) {
            c.byCategory[run.category].Add(run.elapsed);
            continue;
          }
          if (!haveProgram) {
            program = ProgramOf(run.command);
            haveProgram = true;
          }
          // The program's own runs are left out, since PrintCatch reports them from the first
          // reading.
          if (program != c.text) c.otherPrograms[program].Add(run.elapsed);
        }
      },
      error, false);
}

template <typename Map>
std::vector<std::pair<std::string, RunTotal>> LargestFirst(const Map& m) {
  std::vector<std::pair<std::string, RunTotal>> v(m.begin(), m.end());
  // The sort is stable and the map is ordered by name, so entries with equal times stay in name
  // order.
  std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
    return a.second.seconds > b.second.seconds;
  });
  return v;
}

std::string NameOf(const std::string& program) {
  return program.empty() ? std::string("(no command)") : program;
}

// The commands of a program, largest first, then the rest in one line.
void PrintCommands(const Program& p, std::int64_t total, const Columns& c,
                   std::string& out) {
  const auto cmds = LargestFirst(p.commands);
  // Starts as the whole program and loses each command printed: 12 runs with 9 of them in the five
  // listed leave 3 for the last line. The test there is on runs, not seconds, because the
  // remaining runs could add up to 0 seconds.
  RunTotal rest = p.time;
  for (size_t k = 0; k < cmds.size() && k < kCommandsShown; ++k) {
    out += "    " + Figures(cmds[k].second, total, c) + "  \"" +
           cmds[k].first + "\"\n";
    rest.seconds -= cmds[k].second.seconds;
    rest.runs -= cmds[k].second.runs;
  }
  if (rest.runs > 0)
    out += "    " + Figures(rest, total, c) + "  in other commands\n";
}

// The suggested string of a program and what else it would take.
void PrintCatch(const CfgSlots& cfg, const std::string& name,
                const Program& p, const Catch& c, std::string& out) {
  // These runs match no string in the present table, so the new one wins them at any position.
  // Where a run already has a category, the lowest table entry wins, hence the condition on
  // position below.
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
  const auto others = LargestFirst(c.otherPrograms);
  RunTotal otherRest;
  for (size_t k = 0; k < others.size(); ++k) {
    const RunTotal& time = others[k].second;
    if (k >= kCommandsShown) {
      otherRest.seconds += time.seconds;
      otherRest.runs += time.runs;
      continue;
    }
    out += "    would also catch " + FormatHoursMinutes64(time.seconds) + " (" +
           Runs(time.runs) + ") of the uncategorised program " +
           NameOf(others[k].first) + "\n";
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

void PrintHeading(const ReportSettings& settings, const Gathered& g,
                  size_t shown, std::string& out) {
  out += "Uncategorised time from " +
         FormatYmdAsMdy(DateNumberToYmd(settings.startDay)) + " to " +
         FormatYmdAsMdy(DateNumberToYmd(settings.endDay)) + " in " +
         settings.logName + ": " + FormatHoursMinutes64(g.total.seconds) +
         " in " + Runs(g.total.runs) + "\n";
  // Programs past the kMaxPrograms limit are not in this number; the next line reports their runs.
  if (g.programs.size() > shown) {
    out += "(the " + std::to_string(shown) +
           (shown == 1 ? " program" : " programs") +
           " with the most of it, of " + std::to_string(g.programs.size()) +
           ")\n";
  }
  if (g.unlisted.runs > 0) {
    out += "(" + FormatHoursMinutes64(g.unlisted.seconds) + " in " +
           Runs(g.unlisted.runs) + " of programs beyond the first " +
           std::to_string(kMaxPrograms) + " are not listed)\n";
  }
}

// A name longer than this pushes only its own line's figures.
constexpr size_t kNameColumnMost = 24;

}  // namespace

int Uncategorised(const CfgSlots& cfg, int top, std::string& out,
                  std::string& error) {
  Matcher t;
  BuildCategoryMatcher(cfg, t);
  const ReportSettings settings = TakeReportSettings(cfg);
  Gathered g;
  if (!WalkRuns(
          settings, t, [&g](const RunSeen& run) { g.Add(run); }, error, false))
    return 1;
  std::vector<std::pair<std::string, const Program*>> order;
  // Pointers into the map spare copying the command maps; they stay valid because nothing is added
  // to g after the first reading.
  for (const auto& [name, p] : g.programs) order.emplace_back(name, &p);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) {
                     return a.second->time.seconds > b.second->time.seconds;
                   });
  // The cast needs a top that is not negative; the option parser admits 1 to 999999.
  const size_t shown = std::min(order.size(), static_cast<size_t>(top));
  std::vector<Catch> catches(shown);
  Columns columns;
  // Programs and commands are parts of the total, so its figures set the widths for every line.
  columns.time = FormatHoursMinutes64(g.total.seconds).size();
  columns.runs = std::to_string(g.total.runs).size();
  for (size_t i = 0; i < shown; ++i) {
    catches[i].text = order[i].first;
    columns.name = std::max(
        columns.name, std::min(NameOf(order[i].first).size(), kNameColumnMost));
  }
  if (!FindCatches(settings, t, catches, error)) return 1;

  PrintHeading(settings, g, shown, out);
  for (size_t i = 0; i < shown; ++i) {
    const std::string& name = order[i].first;
    const Program& p = *order[i].second;
    std::string heading = NameOf(name);
    if (heading.size() < columns.name)
      heading += std::string(columns.name - heading.size(), ' ');
    out += "\n" + heading + "  " + Figures(p.time, g.total.seconds, columns) +
           "\n";
    PrintCommands(p, g.total.seconds, columns, out);
    // An empty name has nothing to suggest; FindCatches skips it as well, since an empty string
    // would be found in every run.
    if (!name.empty()) PrintCatch(cfg, name, p, catches[i], out);
  }
  return 0;
}

}  // namespace tmx
