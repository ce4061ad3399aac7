#include "cli/run_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "config/config_slots.h"
#include "files/own_file.h"
#include "logdata/log_reader.h"
#include "logdata/user_paths.h"
#include "report/log_scan.h"
#include "engine/record_classifier.h"

namespace tmx {

std::string Runs(std::int64_t n) {
  return std::to_string(n) + (n == 1 ? " run" : " runs");
}

namespace {

// The hits of this many distinct commands are remembered; further commands
// are searched afresh each time, so memory stays bounded.
constexpr size_t kMemoCommands = 20000;

bool Plain(std::string_view text) {
  for (size_t i = 0; i < kDigitsEnd; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// Hits of the command part (occurrences starting at character 19 or later),
// which are the same for every record of one command.
struct CommandMemo {
  std::unordered_map<std::string, std::vector<EntryHit>> known;
  std::vector<EntryHit> scratch;
  std::string key;  // reused, so a command seen before costs no allocation
  const std::vector<EntryHit>& Of(const MatchTable& t,
                                  std::string_view command) {
    key.assign(command);
    auto it = known.find(key);
    if (it != known.end()) return it->second;
    EntriesIn(t, command, 0, command.size(), scratch);
    if (known.size() >= kMemoCommands) return scratch;
    return known.emplace(key, scratch).first->second;
  }
};

// One list in table order from the hits starting in characters 1-18 and
// those of the command.
void Merge(const std::vector<EntryHit>& head, const std::vector<EntryHit>& tail,
           std::vector<RecordHit>& hits) {
  hits.clear();
  size_t i = 0, j = 0;
  while (i < head.size() || j < tail.size()) {
    RecordHit h;
    if (j == tail.size() ||
        (i < head.size() && head[i].entry < tail[j].entry)) {
      h.entry = head[i].entry;
      h.first = head[i].first;
      h.digitsOnly = h.first < kDigitsEnd && !head[i].atOrAfter;
      ++i;
    } else if (i == head.size() || tail[j].entry < head[i].entry) {
      h.entry = tail[j].entry;
      h.first = kCommandStart + tail[j].first;
      h.inCommand = tail[j].first;
      ++j;
    } else {
      h.entry = head[i].entry;
      h.first = head[i].first;
      h.digitsOnly = false;  // it occurs in the command as well
      h.inCommand = tail[j].first;
      ++i;
      ++j;
    }
    hits.push_back(h);
  }
}

void RecordHits(const MatchTable& t, size_t longest, std::string_view text,
                CommandMemo* memo, std::vector<EntryHit>& head,
                std::vector<RecordHit>& hits) {
  // Occurrences that start in characters 1-18, found in the text up to
  // where the longest string starting at character 18 ends.
  head.clear();
  const bool quietHead = text.size() >= kCommandStart && Plain(text) &&
                         text[16] == ' ' && text[17] == ' ' && t.digitsSafe;
  if (!quietHead) {
    std::string_view window =
        text.substr(0, std::min(text.size(), kCommandStart - 1 + longest));
    EntriesIn(t, window, kDigitsEnd, kCommandStart, head);
  }
  std::string_view command =
      text.size() > kCommandStart ? text.substr(kCommandStart) : std::string_view{};
  static const std::vector<EntryHit> kNone;
  std::vector<EntryHit> direct;
  const std::vector<EntryHit>* tail = &kNone;
  if (!command.empty()) {
    if (memo != nullptr && command.size() <= kCommandShown) {
      tail = &memo->Of(t, command);
    } else {
      EntriesIn(t, command, 0, command.size(), direct);
      tail = &direct;
    }
  }
  Merge(head, *tail, hits);
}

}  // namespace

void HitsIn(const MatchTable& table, std::string_view text,
            std::vector<RecordHit>& hits) {
  std::vector<EntryHit> head;
  RecordHits(table, table.longest, text, nullptr, head, hits);
}

bool WalkRuns(const ReportSettings& settings, const MatchTable& table,
              const std::function<void(const RunSeen&)>& seen,
              std::string& error, bool withHits) {
  const std::string& name = settings.logName;
  struct stat st {};
  if (!settings.dateProblem.empty()) {
    error = settings.dateProblem;
    return false;
  }
  if (name.empty()) {
    error = "no log file: LOG FILE is empty and there is no home directory "
            "for tmxlog's log (" + NoHomeReason() + ")";
    return false;
  }
  if (::stat(name.c_str(), &st) != 0) {
    error = "log " + name + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "log " + name + ": not a regular file";
    return false;
  }
  if (::access(name.c_str(), R_OK) != 0) {
    error = "log " + name + ": " + std::strerror(errno);
    return false;
  }
  LogReader reader;
  reader.OpenLog(name);
  if (reader.OpenError() < kUntrustedLog) {
    // Another user's log, or one others may write: in this mode's words.
    std::string why =
        DistrustText(static_cast<Distrust>(kUntrustedLog - reader.OpenError()));
    for (char& c : why) c = static_cast<char>(std::tolower(c));
    error = "log " + name + " " + why;
    return false;
  }
  if (reader.LogLength() < kMinLogBytes) {
    reader.CloseLog();
    error = "log " + name + " is empty (shorter than 18 bytes)";
    return false;
  }
  const DateRange range = MakeDateRange(settings.startDay, settings.endDay);
  RecordClassifier classifier;
  StartClassifier(classifier, table);
  // A record too long to hold goes by in pieces, classified as it goes, as
  // the report's scan does it.
  MatchStream stream;
  StartMatchStream(stream, table);
  const RecordPieces pieces{TakeMatchPiece, &stream};
  CommandMemo memo;
  std::vector<EntryHit> head;
  std::vector<RecordHit> hits;
  const size_t longest = table.longest;
  while (!reader.LogAtEnd()) {
    if (stream.position != 0) StartMatchStream(stream, table);
    const LogRecord rec = reader.ReadLogRecord(&pieces);
    if (rec.length <= 10 || !InRange(rec, range)) continue;
    RunSeen run;
    run.text = rec.text;
    run.command = CommandText(rec);
    run.elapsed = ElapsedSeconds(rec);
    run.category = CategoryOf(classifier, stream, rec);
    if (withHits) {
      // Of a long record only its head is searched for the strings found;
      // what won is known from the whole of it all the same.
      RecordHits(table, longest, rec.text, &memo, head, hits);
      run.winner = IsLongRecord(rec)
                       ? MatchStreamFirst(stream, rec.length)
                       : (hits.empty() ? kNoMatch : hits.front().entry);
      // The winner is the lowest entry of the whole record, so when the
      // head lacks it, it goes first, where it is not known.
      if (run.winner != kNoMatch &&
          (hits.empty() || hits.front().entry != run.winner)) {
        hits.insert(hits.begin(),
                    RecordHit{run.winner, std::string_view::npos, false,
                              std::string_view::npos});
      }
      run.hits = &hits;
    }
    seen(run);
  }
  reader.CloseLog();
  return true;
}

std::string CommandKey(std::string_view command) {
  if (command.size() <= kCommandShown) return std::string(command);
  return std::string(command.substr(0, kCommandShown)) + "...";
}

std::string DescribeEntry(const MatchTable& table, const CfgSlots& cfg,
                          std::int32_t entry) {
  const MatchEntry& e = table.entries[static_cast<size_t>(entry)];
  const int k = e.slot - MatchStringSlot(e.category, 0);
  return "category " + std::to_string(e.category) + " (" +
         cfg[CategoryNameSlot(e.category)] + "), string " + std::to_string(k) +
         ", slot " + std::to_string(e.slot) + ": \"" + e.text + "\"";
}

std::string DescribeCategory(const CfgSlots& cfg, int category) {
  if (category == 0) return "* NO CATEGORY *";
  return "category " + std::to_string(category) + " (" +
         cfg[CategoryNameSlot(category)] + ")";
}

}  // namespace tmx
