#include "logger/import.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "files/safe_file.h"
#include "files/scratch_file.h"
#include "logger/command_text.h"
#include "logger/input_file.h"
#include "logger/log_file.h"
#include "logger/log_record.h"
#include "logger/redact_log.h"
#include "logger/text_queue.h"

namespace tmx::logger {

namespace {

// Bytes of a log line looked at for its stamp: leading blanks and the ten
// digits, with room to spare.
constexpr std::size_t kHeadBytes = 64;
// A log line longer than this cannot be the record of an entry (a command
// text has at most kMaxCommandChars characters), so it is never compared.
constexpr std::size_t kComparedBytes = 18 + kMaxCommandChars + 64;
constexpr std::size_t kOutBlock = 256 * 1024;

// An entry as the sort keeps it: elapsed (8 bytes), switch-on (1), then
// the command of a run or the span of a switch-on (8 + 8).
constexpr std::size_t kEntryHeader = 9;

std::string EntryData(std::int64_t elapsed, bool switchOn,
                      std::string_view command) {
  std::string data(kEntryHeader, '\0');
  std::memcpy(data.data(), &elapsed, sizeof elapsed);
  data[8] = switchOn ? 1 : 0;
  data.append(command);
  return data;
}

std::string SpanData(SwitchOnSpan span) {
  std::string data(2 * sizeof(std::int64_t), '\0');
  const std::int64_t from = span.from, to = span.to;
  std::memcpy(data.data(), &from, sizeof from);
  std::memcpy(data.data() + sizeof from, &to, sizeof to);
  return data;
}

ImportEntry DecodeEntry(const SortedRecord& r) {
  ImportEntry e;
  e.start = static_cast<std::time_t>(r.key);
  std::memcpy(&e.elapsed, r.data.data(), sizeof e.elapsed);
  e.switchOn = r.data[8] != 0;
  if (!e.switchOn) {
    e.command = r.data.substr(kEntryHeader);
    return e;
  }
  std::int64_t from = e.start, to = e.start;
  if (r.data.size() >= kEntryHeader + sizeof from + sizeof to) {
    std::memcpy(&from, r.data.data() + kEntryHeader, sizeof from);
    std::memcpy(&to, r.data.data() + kEntryHeader + sizeof from, sizeof to);
  }
  e.same = {static_cast<std::time_t>(from), static_cast<std::time_t>(to)};
  return e;
}

std::string Bytes(std::uint64_t n) {
  return std::string(reinterpret_cast<const char*>(&n), sizeof n);
}

std::uint64_t FromBytes(std::string_view s) {
  std::uint64_t n = 0;
  std::memcpy(&n, s.data(), std::min(s.size(), sizeof n));
  return n;
}

// The record line of an entry, its command text made already (empty for a
// switch-on), or nothing when it cannot be written (outside 1980-2079, or
// without a command).
std::optional<std::string> LineOf(const ImportEntry& e,
                                  std::string_view commandText) {
  return e.switchOn ? SwitchOnLine(e.start)
                    : RunRecordOfText(e.start, e.elapsed, commandText);
}

// The minutes of 1980-2079 that entries fall on, one bit each (6.7 MB at
// most, and only the pages of minutes used are ever touched), so the log's
// other records are never sorted.
struct MinuteSet {
  static constexpr std::int64_t kMinutes = 100 * 12 * 31 * 1440;
  std::uint64_t* bits = static_cast<std::uint64_t*>(
      std::calloc(static_cast<std::size_t>(kMinutes / 64 + 1), 8));
  MinuteSet() = default;
  MinuteSet(const MinuteSet&) = delete;
  MinuteSet& operator=(const MinuteSet&) = delete;
  ~MinuteSet() { std::free(bits); }

  void Add(std::int64_t key) {
    const std::int64_t i = MinuteIndex(key);
    if (i >= 0 && bits != nullptr)
      bits[i / 64] |= std::uint64_t{1} << (i % 64);
  }
  bool Has(std::int64_t key) const {
    const std::int64_t i = MinuteIndex(key);
    return i < 0 || bits == nullptr ||
           (bits[i / 64] >> (i % 64) & 1) != 0;
  }
};

// What two records must share to be the same: the stamp and the command
// text as tmxreport reads them (upper case, trailing blanks and NULs gone);
// the elapsed field is not compared, since a source that estimates it may
// give another value than the one logged.
std::string MatchText(std::string_view line) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\0' ||
                           line.back() == '\r' || line.back() == '\n'))
    line.remove_suffix(1);
  std::string m(line.substr(0, 10));
  if (line.size() != 10) {
    m += '|';
    if (line.size() > 18) m.append(line.substr(18));
  }
  for (char& c : m)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return m;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Reason(const std::string& path) {
  return path + ": " + std::strerror(errno);
}

// Pass one over the entries: of each that can be written, with its place
// among those (p), the match text of a run, sorted by stamp and text, or the
// span of a switch-on; and the minutes the log is to be looked at. Each
// run's command is masked here, the one time it is: its command text is kept
// in `texts`, in the entries' order, for pass two.
bool SortWanted(ParsedEntries& parsed, const Redactor& masking,
                SpillSorter& wanted, TextQueue& texts,
                SwitchOnPairing& switchOns, MinuteSet& minutes,
                ImportCounts& found, std::string* error) {
  EntryReader reader(parsed, false);  // the match text has no elapsed time
  ImportEntry e;
  std::uint64_t p = 0;
  std::string text;
  while (reader.Next(e)) {
    text = e.switchOn ? std::string() : CommandText(e.command, masking);
    if (!e.switchOn) texts.Put(text);
    const std::optional<std::string> line = LineOf(e, text);
    if (!line) {
      ++found.unwritable;
      continue;
    }
    const std::int64_t key = LineStampKey(*line);
    minutes.Add(key);
    if (!e.switchOn) {
      wanted.Add(key, MatchText(*line), Bytes(p++));
      continue;
    }
    switchOns.AddEntry(p++, e.start, e.same);
    for (const std::int64_t k : SpanStampKeys(e.same)) minutes.Add(k);
  }
  return !reader.Failed(error) && wanted.Finish(error) && texts.Finish(error);
}

// The log's records that fall on those minutes: the switch-ons by minute,
// the others by stamp and match text as they stand, each with its line for
// masking later (MarkThoseInLog).
bool SortLogRecords(int fd, const MinuteSet& minutes, SpillSorter& inLog,
                    SwitchOnPairing& switchOns, std::string* error) {
  std::string readError;
  const LineSource lines = LinesOfFile(fd, &readError, kComparedBytes);
  InputLine line;
  while (lines(line)) {
    if (line.cut) continue;
    const std::int64_t key = LineStampKey(line.text);
    if (key < 0 || !minutes.Has(key)) continue;
    if (IsSwitchOnLine(line.text)) {
      switchOns.AddRecord(key);
    } else {
      inLog.Add(key, MatchText(line.text), line.text);
    }
  }
  if (!readError.empty()) {
    if (error) *error = "reading the log: " + readError;
    return false;
  }
  return inLog.Finish(error);
}

constexpr std::uint64_t kNone = UINT64_MAX;

// The next ordinal a queue of them holds; kNone after the last.
std::uint64_t NextOrdinal(TextQueue* ordinals) {
  std::string_view t;
  return ordinals != nullptr && ordinals->Next(t) ? FromBytes(t) : kNone;
}

// One pass pairing runs with records of the log, both in stamp and text
// order. Each record stands for one entry, so two runs of one command in one
// minute are both kept until the log has both; of equal entries the first
// ones are those found. The place of each entry paired goes to marks, and
// its ordinal (in wanted's order) to `paired` when given; the entries whose
// ordinals `skip` holds, paired by a pass before, are passed over. Each
// record left over is handed to leftOver.
template <typename LeftOver>
bool PairUp(const SpillSorter& wanted, const SpillSorter& records,
            TextQueue* skip, TextQueue* paired, SpillSorter& marks,
            LeftOver leftOver, std::string* error) {
  SortedStream w(wanted), l(records);
  SortedRecord a, b;
  std::uint64_t ordinal = 0, skipped = NextOrdinal(skip);
  const auto nextEntry = [&] {
    for (; w.Next(a); skipped = NextOrdinal(skip))
      if (ordinal++ != skipped) return true;
    return false;
  };
  bool haveA = nextEntry(), haveB = l.Next(b);
  while (haveB) {
    const int c = !haveA            ? 1
                  : a.key != b.key ? (a.key < b.key ? -1 : 1)
                                   : a.text.compare(b.text);
    if (c == 0) {
      marks.Add(static_cast<std::int64_t>(FromBytes(a.data)), {}, {});
      if (paired != nullptr) paired->Put(Bytes(ordinal - 1));
    }
    if (c > 0) leftOver(b);
    if (c <= 0) haveA = nextEntry();
    if (c >= 0) haveB = l.Next(b);
  }
  if (w.Failed() || l.Failed() || (skip != nullptr && skip->Failed())) {
    if (error) *error = "reading a temporary file in " + ScratchDirectory();
    return false;
  }
  return true;
}

// Adds to marks the places of the runs whose record the log holds already
// (switch-ons are paired by their spans, switch_on_match.h). The records are
// taken first as they stand: what an import or `tmxlog run` wrote is its
// entry's line byte for byte, and masking it again could change it (a
// stand-in for a comma or a quote reads otherwise than the character
// typed), so the same history imported again would go in twice. Only the
// records left over are then masked, so that a record written before
// masking is found as its entry.
bool MarkThoseInLog(const SpillSorter& wanted, const SpillSorter& inLog,
                    const Redactor& masking, SpillSorter& marks,
                    std::string* error) {
  TextQueue paired(std::min(marks.budget, kQueueBudget));
  SpillSorter masked(marks.budget);
  std::vector<std::uint16_t> rules;
  const auto maskLeftOver = [&](const SortedRecord& r) {
    const std::string line = RedactLogLine(masking, r.data, &rules);
    if (!rules.empty()) masked.Add(r.key, MatchText(line), {});
  };
  if (!PairUp(wanted, inLog, nullptr, &paired, marks, maskLeftOver, error) ||
      !paired.Finish(error) || !masked.Finish(error))
    return false;
  return masked.Count() == 0 ||
         PairUp(wanted, masked, &paired, nullptr, marks,
                [](const SortedRecord&) {}, error);
}

// Pass two over the entries: each that can be written with its stamp and
// line (of the command text pass one made), and whether the log holds it
// already.
struct Placing {
  EntryReader reader;
  TextQueue& texts;
  SortedStream marks;
  bool haveMark = false;
  std::uint64_t nextMark = 0, p = 0;
  bool have = false;  // the current entry:
  std::int64_t key = 0;
  std::string line;
  bool inLog = false;

  Placing(ParsedEntries& parsed, TextQueue& madeTexts,
          const SpillSorter& marked)
      : reader(parsed), texts(madeTexts), marks(marked) {
    NextMark();
    Advance();
  }
  void NextMark() {
    SortedRecord m;
    haveMark = marks.Next(m);
    if (haveMark) nextMark = static_cast<std::uint64_t>(m.key);
  }
  void Advance() {
    ImportEntry e;
    std::string_view text;
    while (reader.Next(e)) {
      if (!e.switchOn && !texts.Next(text)) break;
      std::optional<std::string> l = LineOf(e, e.switchOn ? "" : text);
      if (!l) continue;
      key = LineStampKey(*l);
      line = std::move(*l);
      inLog = haveMark && nextMark == p++;
      if (inLog) NextMark();
      have = true;
      return;
    }
    have = false;
  }
};

// Writes to the merged file in large blocks.
struct Out {
  int fd = -1;
  std::string buffer;
  bool failed = false;
  char last = '\n';  // the last byte written

  void Put(std::string_view s) {
    if (s.empty()) return;
    buffer.append(s);
    last = s.back();
    if (buffer.size() >= kOutBlock) Flush();
  }
  void Flush() {
    if (!failed && !WriteAll(fd, buffer)) failed = true;
    buffer.clear();
  }
};

// Copies the log (from its first byte) into out, with the entries not in
// the log put before the first line stamped later than they are, and the
// rest after the end. Lines are copied as they are, however long.
bool WriteMerged(int logFd, Placing& entries, Out& out, std::string* error) {
  const auto placeBefore = [&](std::int64_t key) {
    for (; entries.have && entries.key < key; entries.Advance())
      if (!entries.inLog) out.Put(entries.line);
  };
  std::string head;      // the first bytes of the line being read
  bool copying = false;  // head is out; the rest of the line follows
  const auto headDone = [&] {
    std::string_view h = head;
    while (!h.empty() && (h.back() == '\n' || h.back() == '\r'))
      h.remove_suffix(1);
    const std::int64_t key = LineStampKey(h);
    if (key >= 0) placeBefore(key);
    out.Put(head);
  };
  std::vector<char> block(kOutBlock);
  while (true) {
    const ssize_t n = ::read(logFd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (error)
        *error = std::string("reading the log: ") + std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    std::string_view data(block.data(), static_cast<std::size_t>(n));
    while (!data.empty()) {
      const std::size_t nl = data.find('\n');
      const std::size_t upTo =
          nl == std::string_view::npos ? data.size() : nl + 1;
      if (copying) {
        out.Put(data.substr(0, upTo));
        data.remove_prefix(upTo);
        if (nl != std::string_view::npos) copying = false;
        continue;
      }
      const std::size_t take = std::min(upTo, kHeadBytes - head.size());
      head.append(data.substr(0, take));
      data.remove_prefix(take);
      const bool ended = head.back() == '\n';
      if (ended || head.size() == kHeadBytes) {
        headDone();
        head.clear();
        copying = !ended;
      }
    }
  }
  if (!head.empty()) headDone();
  // A last line without its end gets one, so no entry is glued to it.
  if (out.last != '\n' && entries.have) out.Put("\r\n");
  placeBefore(INT64_MAX);
  out.Flush();
  if (entries.reader.Failed(error)) return false;
  if (!entries.marks.Failed() && !entries.texts.Failed()) return true;
  if (error) *error = "reading a temporary file in " + ScratchDirectory();
  return false;
}

// The log opened and locked for the merge (shared for a dry run, which
// reads a log that does not exist as an empty one: -1 then). On failure
// failed is set and the reason is in *error.
int OpenLogForMerge(const std::string& logPath, bool dryRun, struct stat& st,
                    bool& failed, std::string* error, std::string* notice) {
  int fd;
  if (dryRun) {
    fd = ::open(logPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT) {
      if (error) *error = Reason(logPath);
      failed = true;
      return -1;
    }
    if (fd >= 0) ::flock(fd, LOCK_SH);
  } else {
    fd = OpenLocked(logPath, true, error, notice);
    if (fd < 0) {
      failed = true;
      return -1;
    }
  }
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    if (error) *error = logPath + " is not a regular file";
    ::close(fd);
    failed = true;
    return -1;
  }
  return fd;
}

// Writes the log with the entries merged in to a new file beside it and
// renames that over the log; the log is left as it was on failure.
bool ReplaceLog(const std::string& logPath, int fd, const struct stat& st,
                Placing& entries, std::string* error) {
  // A log that is a symbolic link keeps it: the file it leads to is the one
  // replaced.
  std::string target = logPath;
  if (char* real = ::realpath(logPath.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  const std::string dir = DirectoryOf(target);
  const std::string prefix = BaseName(target) + std::string(kMergeCopyInfix);
  RemoveLeftoversOfDeadProcesses(target, kMergeCopyInfix);
  const std::string tempPath =
      (dir == "." ? "" : dir + "/") + prefix + std::to_string(::getpid());
  PendingFile copy;
  if (!BeginNamedPendingFile(copy, target, tempPath)) {
    if (error) *error = tempPath + ": " + std::strerror(copy.error);
    return false;
  }
  Out out;
  out.fd = copy.fd;
  bool ok = ::lseek(fd, 0, SEEK_SET) == 0;
  if (!ok && error) *error = Reason(logPath);
  ok = ok && WriteMerged(fd, entries, out, error);
  if (ok && out.failed) {
    ok = false;
    if (error) *error = Reason(tempPath);
  }
  // The new log gets the old one's permissions (and owner, where allowed).
  if (ok && ::geteuid() == 0 && ::fchown(copy.fd, st.st_uid, st.st_gid) != 0) {
    ok = false;
    if (error) *error = Reason(tempPath);
  }
  if (!ok) {
    AbandonPendingFile(copy);
    return false;
  }
  copy.newMode = st.st_mode & 07777;
  copy.exactMode = true;
  if (!CommitPendingFile(copy)) {
    if (error)
      *error = (copy.renameFailed ? logPath : tempPath) + ": " +
               std::strerror(copy.error);
    return false;
  }
  return true;
}

// Pass one and the look at the log: what can be written, the command texts
// of the runs (texts, for pass two), and the places of the entries whose
// record the log holds already (marks, finished). The log
// is left open and locked in fd, or not opened when nothing could go in (-1,
// as for a dry run on a log that does not exist). False on failure, with the
// log closed.
bool FindThoseInLog(const std::string& logPath, ParsedEntries& parsed,
                    bool dryRun, const Redactor& masking, TextQueue& texts,
                    SpillSorter& marks, ImportCounts& found, int& fd,
                    struct stat& st, std::string* error, std::string* notice) {
  const std::size_t budget = parsed.entries.budget;
  SpillSorter wanted(budget), inLog(budget);
  SwitchOnPairing switchOns(budget);
  MinuteSet minutes;
  if (!SortWanted(parsed, masking, wanted, texts, switchOns, minutes, found,
                  error))
    return false;
  const std::int64_t writable = wanted.Count() + switchOns.entries.Count();
  if (writable > 0) {
    bool failed = false;
    fd = OpenLogForMerge(logPath, dryRun, st, failed, error, notice);
    if (failed) return false;
  }
  if (fd >= 0 &&
      !(SortLogRecords(fd, minutes, inLog, switchOns, error) &&
        MarkThoseInLog(wanted, inLog, masking, marks, error) &&
        PairSwitchOns(switchOns, marks, error))) {
    ::close(fd);
    fd = -1;
    return false;
  }
  marks.Finish(nullptr);
  found.already = marks.Count();
  found.added = writable - found.already;
  return true;
}

}  // namespace

void AddRun(ParsedEntries& parsed, std::time_t start, std::int64_t elapsed,
            std::string_view command) {
  parsed.entries.Add(start, {},
                     EntryData(elapsed, false, command.substr(0, kKeepPerLine)));
}

void AddSwitchOn(ParsedEntries& parsed, std::time_t at) {
  AddSwitchOn(parsed, at, {at, at});
}

void AddSwitchOn(ParsedEntries& parsed, std::time_t at, SwitchOnSpan same) {
  parsed.entries.Add(at, {}, EntryData(0, true, SpanData(same)));
}

void NoteUnreadable(ParsedEntries& parsed, std::int64_t number,
                    const std::string& problem) {
  if (parsed.unreadable++ == 0) {
    parsed.firstUnreadable = number;
    parsed.problem = problem;
  }
}

void EstimateElapsed(ParsedEntries& parsed, std::int64_t capSeconds) {
  parsed.gapCap = capSeconds;
}

EntryReader::EntryReader(ParsedEntries& p, bool estimate)
    : parsed(p), stream((p.entries.Finish(nullptr), p.entries)) {
  if (estimate && p.gapCap >= 0) ahead.emplace(p.entries);
}

bool EntryReader::Next(ImportEntry& entry) {
  SortedRecord r;
  if (!stream.Next(r)) return false;
  entry = DecodeEntry(r);
  const std::int64_t at = index++;
  if (!ahead || entry.switchOn) return true;
  // The start of the first run after this one, read by the second stream.
  while (!aheadDone && (aheadIndex <= at || aheadSwitchOn)) {
    SortedRecord next;
    if (!ahead->Next(next)) {
      aheadDone = true;
      break;
    }
    ++aheadIndex;
    aheadStart = static_cast<std::time_t>(next.key);
    aheadSwitchOn = next.data[8] != 0;
  }
  entry.elapsed =
      aheadDone ? 0
                : std::min<std::int64_t>(aheadStart - entry.start,
                                         parsed.gapCap);
  return true;
}

bool EntryReader::Failed(std::string* error) const {
  if (!parsed.entries.Failed() && !stream.Failed() &&
      !(ahead && ahead->Failed()))
    return false;
  if (error)
    *error = parsed.entries.Failed()
                 ? parsed.entries.Error()
                 : "reading a temporary file in " + ScratchDirectory();
  return true;
}

bool MergeIntoLog(const std::string& logPath, ParsedEntries& parsed,
                  bool dryRun, ImportCounts& counts, std::string* error,
                  std::string* notice, const Redactor& masking) {
  ImportCounts found;
  SpillSorter marks(parsed.entries.budget);
  TextQueue texts(std::min(parsed.entries.budget, kQueueBudget));
  int fd = -1;
  struct stat st {};
  if (!FindThoseInLog(logPath, parsed, dryRun, masking, texts, marks, found,
                      fd, st, error, notice))
    return false;
  if (dryRun || found.added == 0) {
    if (fd >= 0) ::close(fd);
    counts = found;
    return true;
  }
  Placing entries(parsed, texts, marks);
  const bool ok = ReplaceLog(logPath, fd, st, entries, error);
  // Closing unlocks; a waiting append then finds the new file by its name.
  ::close(fd);
  if (ok) counts = found;
  return ok;
}

std::string ImportSummary(const std::string& logPath,
                          const ImportCounts& counts,
                          const ParsedEntries& parsed, const char* unit,
                          bool dryRun) {
  std::string s = std::to_string(counts.added) +
                  (counts.added == 1 ? " record" : " records") +
                  (dryRun ? " would be added to " : " added to ") + logPath;
  s += ", " + std::to_string(counts.already) + " skipped as already in the log";
  if (counts.unwritable > 0)
    s += ", " + std::to_string(counts.unwritable) +
         " skipped without a command or outside the years 1980-2079";
  if (parsed.leftOut > 0)
    s += ", " + std::to_string(parsed.leftOut) + " " + parsed.leftOutWhy;
  if (parsed.unreadable > 0)
    s += ", " + std::to_string(parsed.unreadable) + " " + unit +
         (parsed.unreadable == 1 ? "" : "s") + " not understood";
  if (!parsed.note.empty()) s += "; " + parsed.note;
  return s;
}

}  // namespace tmx::logger
