#include "logger/redact_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "files/safe_file.h"
#include "logger/log_file.h"
#include "logger/log_record.h"

namespace tmx::logger {

namespace {

constexpr std::size_t kBlock = 256 * 1024;

// One pass over the log: lines are masked as they are read, and the new
// file is begun only at the first line that changes, with everything before
// it copied as it is.
struct Rewrite {
  const Redactor& redactor;
  int logFd;
  std::string target;  // the file replaced (a link's target)
  bool dryRun;
  RedactCounts& counts;
  PendingFile out;
  bool writing = false;
  std::string buffer;  // for out
  std::string error;
  std::vector<std::uint16_t> lineRules;  // of the line being read
};

bool StartWriting(Rewrite& w, off_t upTo) {
  if (!BeginPendingFile(w.out, w.target, 0600)) {
    w.error = w.target + ": " + std::strerror(w.out.error);
    return false;
  }
  std::vector<char> block(kBlock);
  for (off_t at = 0; at < upTo;) {
    const auto want =
        static_cast<std::size_t>(std::min<off_t>(upTo - at, kBlock));
    const ssize_t n = ::pread(w.logFd, block.data(), want, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      w.error = w.target + ": " + (n < 0 ? std::strerror(errno) : "cut short");
      return false;
    }
    WritePendingFile(w.out, std::string_view(block.data(), n));
    at += n;
  }
  w.writing = true;
  return true;
}

void Put(Rewrite& w, std::string_view s) {
  if (!w.writing) return;
  w.buffer.append(s);
  if (w.buffer.size() >= kBlock) {
    WritePendingFile(w.out, w.buffer);
    w.buffer.clear();
  }
}

// A line, or a piece of a long one, that starts at `start` in the log.
bool Piece(Rewrite& w, std::string_view text, std::string_view ending,
           off_t start, bool first) {
  std::vector<std::uint16_t> rules;
  std::string masked;
  if (first) {
    masked = RedactLogLine(w.redactor, text, &rules);
  } else {
    Redaction r = Redact(w.redactor, text);
    masked = std::move(r.text);
    rules = std::move(r.rules);
  }
  if (!rules.empty()) {
    for (std::uint16_t rule : rules)
      if (std::find(w.lineRules.begin(), w.lineRules.end(), rule) ==
          w.lineRules.end())
        w.lineRules.push_back(rule);
    if (!w.dryRun && !w.writing && !StartWriting(w, start)) return false;
  }
  Put(w, masked);
  Put(w, ending);
  return true;
}

void EndLine(Rewrite& w, bool empty) {
  if (!empty) ++w.counts.records;
  if (w.lineRules.empty()) return;
  ++w.counts.masked;
  for (std::uint16_t rule : w.lineRules) ++w.counts.perRule[rule];
  w.lineRules.clear();
}

// Reads the log from its first byte and hands out its lines.
bool ReadLines(Rewrite& w) {
  std::vector<char> block(kBlock);
  std::string line;      // bytes of the line being read, without its LF
  off_t lineStart = 0;   // where `line` starts in the log
  off_t pos = 0;         // where the next block starts
  bool first = true;     // `line` is the start of its line
  while (true) {
    const ssize_t n = ::pread(w.logFd, block.data(), block.size(), pos);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      w.error = w.target + ": " + std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    std::string_view data(block.data(), static_cast<std::size_t>(n));
    pos += n;
    while (!data.empty()) {
      const std::size_t nl = data.find('\n');
      line.append(data.substr(0, nl));
      if (nl == std::string_view::npos) {
        data = {};
      } else {
        data.remove_prefix(nl + 1);
        const bool cr = !line.empty() && line.back() == '\r';
        if (cr) line.pop_back();
        if (!Piece(w, line, cr ? "\r\n" : "\n", lineStart, first)) return false;
        EndLine(w, line.empty() && first);
        lineStart = pos - static_cast<off_t>(data.size());
        line.clear();
        first = true;
        continue;
      }
      while (line.size() > kRedactPieceBytes) {
        std::size_t cut = line.rfind(' ', kRedactPieceBytes);
        cut = cut == std::string::npos || cut == 0 ? kRedactPieceBytes : cut + 1;
        if (!Piece(w, std::string_view(line).substr(0, cut), "", lineStart,
                   first))
          return false;
        lineStart += static_cast<off_t>(cut);
        line.erase(0, cut);
        first = false;
      }
    }
  }
  if (!line.empty()) {
    const bool cr = line.back() == '\r';
    if (cr) line.pop_back();
    if (!Piece(w, line, cr ? "\r" : "", lineStart, first)) return false;
    EndLine(w, false);
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The file the log's name leads to, and no purge half done on it.
bool CheckLog(const std::string& path, std::string& target,
              std::string* error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    if (error) *error = path + " is not a regular file";
    return false;
  }
  target = path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  // Finishing a purge cuts its purge file back to the length it noted; a
  // file rewritten meanwhile would be cut in the wrong place.
  if (Exists(target + ".purge-pending")) {
    if (error)
      *error = path +
               ": a purge into it is not finished; start tmxreport on its "
               "log to finish it, then redact";
    return false;
  }
  return true;
}

int OpenForRedact(const std::string& path, bool dryRun, std::string* error,
                  std::string* notice) {
  if (!dryRun) return OpenLocked(path, true, error, notice);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    return -1;
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_SH);
  } while (rc != 0 && errno == EINTR);
  return fd;
}

// Syncs and renames the new file over the log (its owner kept when root
// does it).
bool Finish(Rewrite& w, const struct stat& st) {
  if (!w.buffer.empty()) WritePendingFile(w.out, w.buffer);
  if (::geteuid() == 0 && w.out.fd >= 0 &&
      ::fchown(w.out.fd, st.st_uid, st.st_gid) != 0 && w.out.error == 0)
    w.out.error = errno;
  if (CommitPendingFile(w.out)) return true;
  w.error = w.target + ": " + std::strerror(w.out.error);
  return false;
}

}  // namespace

std::string RedactLogLine(const Redactor& redactor, std::string_view line,
                          std::vector<std::uint16_t>* rules) {
  std::size_t from = 0;
  if (LineStampKey(line) >= 0) {
    while (from < line.size() && line[from] == ' ') ++from;
    from += 18;
    if (from >= line.size()) return std::string(line);
  }
  Redaction r = Redact(redactor, line.substr(from));
  if (rules != nullptr) *rules = r.rules;
  if (r.rules.empty()) return std::string(line);
  return std::string(line.substr(0, from)) + r.text;
}

bool RedactLogFile(const std::string& path, const Redactor& redactor,
                   bool dryRun, RedactCounts& counts, std::string* error,
                   std::string* notice) {
  counts = RedactCounts{};
  counts.perRule.assign(redactor.names.size(), 0);
  std::string target;
  if (!CheckLog(path, target, error)) return false;
  const int fd = OpenForRedact(path, dryRun, error, notice);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (error) *error = path + " is not a regular file";
    ::close(fd);
    return false;
  }
  // Under the lock no other redact runs: what is left is a killed one's.
  if (!dryRun) RemoveLeftovers(target);
  Rewrite w{redactor, fd, target, dryRun, counts, {}, false, {}, {}, {}};
  bool ok = ReadLines(w) && (!w.writing || Finish(w, st));
  if (!ok) {
    AbandonPendingFile(w.out);
    if (error) *error = w.error;
  }
  // Closing unlocks; a waiting append then finds the new file by its name.
  ::close(fd);
  return ok;
}

}  // namespace tmx::logger
