#include "engine/run_walk.h"

#include <algorithm>
#include <utility>

#include "config/run_context.h"
#include "engine/count.h"
#include "engine/scan.h"

namespace tmx {

namespace {

bool Plain(std::string_view text) {
  for (size_t i = 0; i < kDigitsEnd; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

const std::vector<EntryHit>& HitsOfCommand(CommandMemo& memo,
                                           const Matcher& t,
                                           std::string_view command) {
  memo.key.assign(command);
  auto it = memo.known.find(memo.key);
  if (it != memo.known.end()) return it->second;
  EntriesIn(t, command, 0, command.size(), memo.scratch);
  if (memo.known.size() >= CommandMemo::kMemoCommands) return memo.scratch;
  return memo.known.emplace(memo.key, memo.scratch).first->second;
}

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

// Occurrences that start in characters 1-18, found in the text up to where
// the longest string starting at character 18 ends. None can start in plain
// digits and blanks when no string starts with a digit or a blank.
void HeadHits(const Matcher& t, std::string_view text,
              std::vector<EntryHit>& head) {
  head.clear();
  const bool quietHead = text.size() >= kCommandStart && Plain(text) &&
                         text[16] == ' ' && text[17] == ' ' && t.digitsSafe;
  if (quietHead) return;
  std::string_view window =
      text.substr(0, std::min(text.size(), kCommandStart - 1 + t.longest));
  EntriesIn(t, window, kDigitsEnd, kCommandStart, head);
}

// The hits of a record text; those of a short command from the memo when
// there is one. `head` and `tail` are reused.
void RecordHits(const Matcher& t, std::string_view text, CommandMemo* memo,
                std::vector<EntryHit>& head, std::vector<EntryHit>& tail,
                std::vector<RecordHit>& hits) {
  HeadHits(t, text, head);
  std::string_view command = text.size() > kCommandStart
                                 ? text.substr(kCommandStart)
                                 : std::string_view{};
  tail.clear();
  if (command.empty()) {
    Merge(head, tail, hits);
  } else if (memo != nullptr && command.size() <= CommandMemo::kMemoCommand) {
    Merge(head, HitsOfCommand(*memo, t, command), hits);
  } else {
    EntriesIn(t, command, 0, command.size(), tail);
    Merge(head, tail, hits);
  }
}

// The winner of the run and the strings found in it. Of a long record only
// its head is searched for the strings found; what won is known from the
// whole of it all the same.
void FindWinner(RunWalk& walk, const LogRecord& rec, const MatchStream& stream,
                RunSeen& run) {
  std::vector<RecordHit>& hits = walk.hits;
  RecordHits(*walk.table, rec.text, &walk.memo, walk.head, walk.tail, hits);
  run.winner = IsLongRecord(rec)
                   ? MatchStreamFirst(stream, rec.length)
                   : (hits.empty() ? kNoMatch : hits.front().entry);
  // The winner is the lowest entry of the whole record, so when the head
  // lacks it, it goes first, where it is not known.
  if (run.winner != kNoMatch &&
      (hits.empty() || hits.front().entry != run.winner)) {
    hits.insert(hits.begin(), RecordHit{run.winner, std::string_view::npos,
                                        false, std::string_view::npos});
  }
  run.hits = &hits;
}

}  // namespace

void HitsIn(const Matcher& table, std::string_view text,
            std::vector<RecordHit>& hits) {
  std::vector<EntryHit> head, tail;
  RecordHits(table, text, nullptr, head, tail, hits);
}

void StartRunWalk(RunWalk& walk, const ReportSettings& settings,
                  const Matcher& table, RunSink seen, bool withHits) {
  walk.table = &table;
  walk.range = MakeDateRange(settings.startDay, settings.endDay);
  walk.withHits = withHits;
  walk.seen = std::move(seen);
  StartClassifier(walk.classifier, table);
}

void RunWalk::Take(const LogRecord& rec, const MatchStream& stream) {
  if (rec.length <= 10 || !InRange(rec, range)) return;
  RunSeen run;
  run.text = rec.text;
  run.command = CommandText(rec);
  run.elapsed = ElapsedSeconds(rec);
  run.category = CategoryOf(classifier, stream, rec);  // as the count
  if (withHits) FindWinner(*this, rec, stream, run);
  seen(run);
}

bool OpenWalkLog(const ReportSettings& settings, LogReader& reader,
                 std::string& error) {
  // The reports' own opening and words, so each failure is said alike.
  error = settings.dateProblem;
  if (!error.empty()) return false;
  error = OpenRunLog(reader, settings.logName).line;
  return error.empty();
}

namespace {

// The walk as a visitor of the engine's scan loop (scan.h): one reading on
// the calling thread, the modes' sinks counting in log order. A record too
// long to hold goes by in pieces, classified as it goes, as the count does
// it.
struct WalkVisit {
  RunWalk& walk;
  MatchStream stream;
  RecordPieces pieces{TakeMatchPiece, &stream};

  void Prepare(int, int) { StartMatchStream(stream, *walk.table); }
  const RecordPieces* Pieces(int) { return &pieces; }
  void StartChunk(int, int) {}
  bool Record(int, int, const LogRecord& rec, std::int64_t) {
    walk.Take(rec, stream);
    if (stream.position != 0) StartMatchStream(stream, *walk.table);
    return true;
  }
  void Take(int) {}
  void HereDone() {}
  bool KeepGoing() { return true; }
};

}  // namespace

void WalkLog(LogReader& opened, RunWalk& walk) {
  WalkVisit visit{walk, {}};
  VisitChunks(opened, ChunkReading{}, visit);
}

bool WalkRuns(const ReportSettings& settings, const Matcher& table,
              const RunSink& seen, std::string& error, bool withHits) {
  LogReader reader;
  if (!OpenWalkLog(settings, reader, error)) return false;
  RunWalk walk;
  StartRunWalk(walk, settings, table, seen, withHits);
  WalkLog(reader, walk);
  reader.CloseLog();
  return true;
}

}  // namespace tmx
