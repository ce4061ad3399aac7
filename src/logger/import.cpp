#include "logger/import.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <optional>

#include "files/safe_file.h"
#include "logger/command_text.h"
#include "logger/input_file.h"
#include "logger/log_file.h"
#include "logger/log_record.h"

namespace tmx::logger {

namespace {

// Bytes of a log line looked at for its stamp: leading blanks and the ten
// digits, with room to spare.
constexpr std::size_t kHeadBytes = 64;
// A log line longer than this cannot be the record of an entry (a command
// text has at most kMaxCommandChars characters), so it is never compared.
constexpr std::size_t kComparedBytes = 18 + kMaxCommandChars + 64;
constexpr std::size_t kOutBlock = 256 * 1024;

// The entries that can be written, in time order, each with the stamp key
// of its record and whether the log holds it already; the record line is
// made when needed.
struct Placed {
  std::int64_t key;
  std::uint32_t index;  // into parsed.entries
  bool inLog;
};

struct MergePlan {
  const ParsedEntries& parsed;
  std::vector<Placed> order;
  std::string Line(const Placed& p) const {
    const ImportEntry& e = parsed.entries[p.index];
    const std::optional<std::string> line =
        e.switchOn ? SwitchOnLine(e.start)
                   : RunRecordLine(e.start, e.elapsed, parsed.Command(e));
    return line ? *line : std::string();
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

// Marks the entries whose record the log holds already. Each record of the
// log stands for one entry, so two runs of one command in one minute are
// both kept until the log has both.
bool MarkThoseInLog(int fd, MergePlan& plan, std::string* error) {
  std::vector<Placed>& order = plan.order;
  std::vector<std::uint32_t> byKey(order.size());
  std::iota(byKey.begin(), byKey.end(), std::uint32_t{0});
  std::stable_sort(byKey.begin(), byKey.end(),
                   [&](std::uint32_t a, std::uint32_t b) {
                     return order[a].key < order[b].key;
                   });
  std::string readError;
  const LineSource lines = LinesOfFile(fd, &readError, kComparedBytes);
  InputLine line;
  while (lines(line)) {
    if (line.cut) continue;
    const std::int64_t key = LineStampKey(line.text);
    if (key < 0) continue;
    const auto first = std::lower_bound(
        byKey.begin(), byKey.end(), key,
        [&](std::uint32_t a, std::int64_t k) { return order[a].key < k; });
    const auto last = std::upper_bound(
        first, byKey.end(), key,
        [&](std::int64_t k, std::uint32_t a) { return k < order[a].key; });
    if (first == last) continue;
    const std::string m = MatchText(line.text);
    for (auto it = first; it != last; ++it) {
      Placed& p = order[*it];
      if (!p.inLog && MatchText(plan.Line(p)) == m) {
        p.inLog = true;
        break;
      }
    }
  }
  if (!readError.empty()) {
    if (error) *error = "reading the log: " + readError;
    return false;
  }
  return true;
}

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
bool WriteMerged(int logFd, const MergePlan& plan, Out& out,
                 std::string* error) {
  const std::vector<Placed>& order = plan.order;
  std::size_t next = 0;  // the next entry to place
  const auto placeBefore = [&](std::int64_t key) {
    for (; next < order.size() && order[next].key < key; ++next)
      if (!order[next].inLog) out.Put(plan.Line(order[next]));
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
  if (out.last != '\n' && next < order.size()) out.Put("\r\n");
  placeBefore(INT64_MAX);
  out.Flush();
  return true;
}

}  // namespace

void AddRun(ParsedEntries& parsed, std::time_t start, std::int64_t elapsed,
            std::string_view command) {
  command = command.substr(0, kKeepPerLine);
  parsed.entries.push_back({start, elapsed, parsed.commands.size(),
                            static_cast<std::uint32_t>(command.size()), false});
  parsed.commands.append(command);
}

void AddSwitchOn(ParsedEntries& parsed, std::time_t at) {
  parsed.entries.push_back({at, 0, parsed.commands.size(), 0, true});
}

void NoteUnreadable(ParsedEntries& parsed, std::int64_t number,
                    const std::string& problem) {
  if (parsed.unreadable++ == 0) {
    parsed.firstUnreadable = number;
    parsed.problem = problem;
  }
}

void EstimateElapsed(std::vector<ImportEntry>& entries,
                     std::int64_t capSeconds) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ImportEntry& a, const ImportEntry& b) {
                     return a.start < b.start;
                   });
  ImportEntry* previous = nullptr;
  for (ImportEntry& e : entries) {
    if (e.switchOn) continue;
    e.elapsed = 0;
    if (previous != nullptr)
      previous->elapsed =
          std::min<std::int64_t>(e.start - previous->start, capSeconds);
    previous = &e;
  }
}

bool MergeIntoLog(const std::string& logPath, const ParsedEntries& parsed,
                  bool dryRun, ImportCounts& counts, std::string* error,
                  std::string* notice) {
  ImportCounts found;
  MergePlan plan{parsed, {}};
  std::vector<Placed>& order = plan.order;
  order.reserve(parsed.entries.size());
  for (std::uint32_t i = 0; i < parsed.entries.size(); ++i) {
    const ImportEntry& e = parsed.entries[i];
    const std::int64_t key = StampKey(e.start);
    if (key < 0 || (!e.switchOn && CommandText(parsed.Command(e)).empty())) {
      ++found.unwritable;
      continue;
    }
    order.push_back({key, i, false});
  }
  std::stable_sort(
      order.begin(), order.end(), [&](const Placed& a, const Placed& b) {
        return parsed.entries[a.index].start < parsed.entries[b.index].start;
      });

  if (order.empty()) {  // nothing that could go in: the log is not even opened
    counts = found;
    return true;
  }
  int fd;
  if (dryRun) {
    fd = ::open(logPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT) {
      if (error) *error = Reason(logPath);
      return false;
    }
    if (fd >= 0) ::flock(fd, LOCK_SH);
  } else {
    fd = OpenLocked(logPath, true, error, notice);
    if (fd < 0) return false;
  }
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    if (error) *error = logPath + " is not a regular file";
    ::close(fd);
    return false;
  }
  if (fd >= 0 && !MarkThoseInLog(fd, plan, error)) {
    ::close(fd);
    return false;
  }
  for (const Placed& p : order) ++(p.inLog ? found.already : found.added);
  if (dryRun || found.added == 0) {
    if (fd >= 0) ::close(fd);
    counts = found;
    return true;
  }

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
  const int temp =
      ::open(tempPath.c_str(),
             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (temp < 0) {
    if (error) *error = Reason(tempPath);
    ::close(fd);
    return false;
  }
  Out out;
  out.fd = temp;
  bool ok = ::lseek(fd, 0, SEEK_SET) == 0;
  if (!ok && error) *error = Reason(logPath);
  ok = ok && WriteMerged(fd, plan, out, error);
  if (ok && out.failed) {
    ok = false;
    if (error) *error = Reason(tempPath);
  }
  // The new log gets the old one's permissions (and owner, where allowed),
  // and reaches the disk before its name does.
  if (ok) {
    const bool same =
        ::fchmod(temp, st.st_mode & 07777) == 0 &&
        (::geteuid() != 0 || ::fchown(temp, st.st_uid, st.st_gid) == 0);
    if (!same || ::fsync(temp) != 0) {
      ok = false;
      if (error) *error = Reason(tempPath);
    }
  }
  if (::close(temp) != 0 && ok) {
    ok = false;
    if (error) *error = Reason(tempPath);
  }
  if (ok && ::rename(tempPath.c_str(), target.c_str()) != 0) {
    ok = false;
    if (error) *error = Reason(logPath);
  }
  if (!ok) {
    ::unlink(tempPath.c_str());
  } else {
    const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
      ::fsync(d);
      ::close(d);
    }
  }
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
