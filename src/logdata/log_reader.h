// The one reader of the activity log. The log is cut into items that end at a
// comma or a line end (CR LF, CR or LF); each item is one record. Leading
// blanks are skipped; an item that starts with a double quote runs to the next
// double quote. A Ctrl-Z byte (26) ends the data. Records are normalised:
// a-z upper-cased, trailing blanks and NUL bytes removed.
//
// The reader is the hot path of every report: it reads through one large
// buffer, upper-cases each chunk as it arrives and hands out views into that
// buffer, so a record costs no system call and no allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_ops.h"
#include "logdata/characters.h"
#include "logdata/date_time.h"

namespace tmx {

// The reader marks item ends in words of one bit a byte, for blocks of this
// many bytes.
inline constexpr std::size_t kScanBlock = 64;

// Every record text is followed by at least this many readable bytes, so
// the per-record scans may load whole words past its end.
constexpr std::size_t kRecordPadding = 64;

// A log shorter than this counts as empty (one 16-character record + CR LF).
constexpr std::int64_t kMinLogBytes = 18;

// LogReader::OpenError of a FIFO, device or socket.
constexpr int kNotRegularFile = -1;
// LogReader::OpenError of a log that is not to be trusted (files/own_file.h):
// kUntrustedLog - the Distrust, below kNotRegularFile.
constexpr int kUntrustedLog = -1;

// The one line a report shows for a log it cannot read: "FILE " + name +
// " CANNOT BE OPENED: " + the reason, or " IS NOT A REGULAR FILE", " IS NOT
// YOURS" and the like (own_file.h), or, for a log that opened but is
// shorter than kMinLogBytes, " IS EMPTY"; for an empty name (LOG FILE empty
// and no home directory) that there is no log.
std::string LogProblem(const std::string& name, int openError);

enum class RecordKind {
  Short,     // 0-9 characters: never counted or listed
  SwitchOn,  // exactly 10: date and time of a switch-on
  Run,       // 11 or more: date, time, elapsed, command line
};

// A record longer than the reader's buffer is not held whole: its text holds
// only its first kLongRecordHead characters, `length` says how long it is,
// and its bytes go by in pieces to a RecordPieces the caller may give.
inline constexpr std::size_t kLongRecordHead = 256;

// One normalised record. Its views are valid until the reader's next
// ReadLogRecord, ReadLogLine, OpenLog or CloseLog.
struct LogRecord {
  std::string_view text;
  std::int64_t rawLength = 0;  // item length before normalising (can be huge)
  // The normalised length: text.size(), or more for a long record (then
  // text is its first kLongRecordHead characters).
  std::int64_t length = 0;
  // Characters 1-6 when the record is longer than 5, else the date text of
  // the last record that had one (empty before the first).
  std::string_view dateText;
};

// The fields by position, each cut to what the record has (an empty text
// when it is too short).
// Takes the bytes of a long record as they are read: upper-cased, from its
// first character on, trailing blanks and NUL bytes included (the record's
// `length` says where its normalised text ends).
struct RecordPieces {
  void (*take)(void* context, std::string_view piece) = nullptr;
  void* context = nullptr;
};

inline bool IsLongRecord(const LogRecord& record) {
  return record.length > static_cast<std::int64_t>(record.text.size());
}

std::string_view TimeText(const LogRecord& record);     // characters 7-10
std::string_view ElapsedText(const LogRecord& record);  // characters 11-16
// Where the command line starts (0-based): after the date, time and elapsed
// digits and two blanks.
inline constexpr std::size_t kCommandStart = 18;
std::string_view CommandText(const LogRecord& record);  // characters 19-end
RecordKind KindOf(const LogRecord& record);
// Elapsed seconds of a record (0 for a switch-on record).
std::int32_t ElapsedSeconds(const LogRecord& record);

struct LogReaderOptions {
  std::size_t bufferBytes = std::size_t{1} << 20;
  // The most bytes one read asks for; 0 fills the buffer. Tests use it to
  // read the way a pipe or a growing file delivers.
  std::size_t readBytes = 0;
  // A line (ReadLogLine) longer than this keeps only its first
  // maxRecordBytes characters (rawLength still counts all), so an endless
  // line cannot make memory grow with the log. A record (ReadLogRecord)
  // longer than the buffer goes by in pieces instead (kLongRecordHead).
  std::size_t maxRecordBytes = std::size_t{128} << 20;
  // Bytes a step of preparing the blocks: 0 for the widest way the
  // processor has; tests ask for 16 (every x86-64 processor), 32 or 64 to
  // check each way (one the processor lacks falls back to a narrower one).
  std::size_t blockStep = 0;
  // How the log is read (files/file_ops.h): tests make a read fail.
  FileOps ops;
};

class LogReader {
 public:
  LogReader() = default;
  ~LogReader();
  LogReader(const LogReader&) = delete;
  LogReader& operator=(const LogReader&) = delete;

  // Opens the file for reading from its first byte, without blocking (a
  // FIFO cannot hang the open). Only a regular file that is to be trusted
  // (another user's, or one others may write in a shared directory, is not)
  // is read: one that cannot be opened, a directory, FIFO or device, or an
  // untrusted file reads as a file of length 0, and OpenError says why.
  void OpenLog(const std::string& path, LogReaderOptions options = {});
  // 0 when the last OpenLog opened a regular file; else its errno (EISDIR
  // for a directory), kNotRegularFile, or kUntrustedLog - the Distrust.
  int OpenError() const { return openError_; }
  // Reads the given bytes as if they were the log file.
  void OpenLogFromMemory(std::string bytes, LogReaderOptions options = {});
  // Reads bytes from..end-1 of a file opened elsewhere, with pread, so that
  // several readers can read one file at once; the descriptor stays open.
  // `from` must be where an item starts. Up to softEnd the reads fill the
  // buffer; past it they are small, since a chunk's reader only needs to
  // finish its last item there.
  void OpenLogRange(int fd, std::int64_t from, std::int64_t end,
                    std::int64_t softEnd, LogReaderOptions options = {});
  // Length in bytes at the time of opening; 0 when it could not be opened.
  // A regular file is read up to that length only: what a logger appends
  // during the scan (maybe a record only half written) waits for the next.
  std::int64_t LogLength() const { return length_; }
  // A regular file opened with OpenLog, and its descriptor, for readers of
  // chunks of it (OpenLogRange).
  bool IsRegularFile() const { return fd_ >= 0 && !ranged_ && unread_ >= 0; }
  int FileDescriptor() const { return fd_; }
  // True when no byte is left, or the next one is the Ctrl-Z ending the data.
  bool LogAtEnd() const { return pos_ == end_ && done_; }
  // The next item as a record; an empty one at the end of the data. The
  // bytes of a record longer than the buffer go to `pieces`, when given.
  // Inline, as the scans call it for every record.
  LogRecord ReadLogRecord(const RecordPieces* pieces = nullptr);
  // The next whole physical line (commas and quotes are plain characters),
  // normalised the same way; for the purge, which must copy every line.
  LogRecord ReadLogLine();
  void CloseLog();
  // Reads a regular file opened with OpenLog again from its first byte, up
  // to the length it had when it was opened, in the same buffer: for a
  // report that reads the log once for each thing it looks for. Any other
  // source is left as it is.
  void ReadAgain();
  // The file offset of the next unread byte: where the next item starts.
  std::int64_t LogOffset() const {
    return sourceOffset_ - static_cast<std::int64_t>(end_ - pos_);
  }
  // True when the last item ended at a line end (or nothing was read yet):
  // outside a quoted item every line end starts an item, so that is where
  // a reader of a chunk can hand over to the next one.
  bool AtLineStart() const { return lineStart_; }

 private:
  enum class Stop { ItemEnd, Quote, LineEnd };
  struct Span {
    std::size_t start;
    std::size_t length;
    std::int64_t rawLength;
    bool streamed = false;        // a long record: its head is in head_
    std::int64_t normalised = 0;  // and this its normalised length
  };
  void Start(LogReaderOptions options);
  void ReadMore();
  std::size_t Prepare(std::size_t from, std::size_t to);
  void Resize(std::size_t capacity);
  std::size_t NextItemEnd(std::size_t from);
  std::size_t Find(Stop stop, std::size_t from);
  // A record too long for the buffer, as its pieces go by.
  struct LongItem {
    bool streaming = false;
    std::int64_t streamed = 0;    // bytes of the item passed on so far
    std::int64_t lastSolid = -1;  // its last byte that is not a blank or NUL
  };
  void PassOn(LongItem& item, std::size_t from, std::size_t n,
              const RecordPieces* pieces);
  void ShiftToFront(std::size_t start);
  void RoomForRecord(std::size_t& start, LongItem& item,
                     const RecordPieces* pieces);
  void RoomForLine(std::size_t& start, std::size_t& scan,
                   std::int64_t& dropped);
  Span ScanTo(Stop stop, const RecordPieces* pieces = nullptr);
  bool Peek(std::string_view& text);
  void SkipLineEnd(std::string_view& text);
  std::string_view Normalised(const Span& span) const;
  LogRecord Take(std::size_t p, std::size_t stop, bool line);
  std::optional<LogRecord> TakeQuoted(std::size_t p);
  LogRecord ReadRecordOtherwise(std::size_t p, const RecordPieces* pieces);
  LogRecord ReadItemSlowly(const RecordPieces* pieces);
  LogRecord Finish(std::string_view text, std::int64_t rawLength);

  LogReaderOptions options_;
  int fd_ = -1;
  int openError_ = 0;
  std::string memory_;  // the bytes of an in-memory log
  std::size_t memoryPos_ = 0;
  std::vector<char> buf_;  // cap_ bytes, plus padding for 64-byte scans
  std::size_t cap_ = 0;
  std::size_t pos_ = 0;  // next unread byte in buf_
  std::size_t end_ = 0;  // end of the valid bytes in buf_
  bool done_ = true;     // nothing more will come from the source
  std::int64_t length_ = 0;
  // Bytes of a regular file below its length at opening not read yet; -1
  // for other files, which are read to their end.
  std::int64_t unread_ = -1;
  // File offset of the byte that belongs at buf_[end_].
  std::int64_t sourceOffset_ = 0;
  // pread mode (OpenLogRange): the descriptor is not ours.
  bool ranged_ = false;
  std::int64_t rangeEnd_ = 0;
  std::int64_t softEnd_ = 0;
  bool lineStart_ = true;
  // A record moved out of buf_ while looking ahead, with its padding.
  std::vector<char> held_;
  // The first characters of a long record, with padding.
  char head_[kLongRecordHead + kRecordPadding] = {};
  // One bit per byte of buf_, set where an item ends (a comma, an LF, a CR
  // no LF follows); made as the bytes arrive and valid below maskedEnd_.
  std::vector<std::uint64_t> itemEnds_;
  std::size_t maskedEnd_ = 0;
  char date_[6] = {};
  std::size_t dateLength_ = 0;
};

// The first item end at or after from, or end_. The two mask words are
// combined without branching on which holds the end: whether an item
// crosses into the next word is a coin toss a processor cannot predict.
[[gnu::always_inline]] inline std::size_t LogReader::NextItemEnd(
    std::size_t from) {
  constexpr std::uint64_t kTop = std::uint64_t{1}
                                 << 63;  // keeps the counts defined
  std::size_t block = from / kScanBlock;
  std::uint64_t first =
      itemEnds_[block] & (~std::uint64_t{0} << (from % kScanBlock));
  std::uint64_t second = itemEnds_[block + 1];
  while ((first | second) == 0) {  // an item longer than a block
    block += 2;
    if (block * kScanBlock >= end_) return end_;
    first = itemEnds_[block];
    second = itemEnds_[block + 1];
  }
  std::size_t inFirst = static_cast<std::size_t>(__builtin_ctzll(first | kTop));
  std::size_t inSecond =
      kScanBlock + static_cast<std::size_t>(__builtin_ctzll(second | kTop));
  std::size_t useFirst = std::size_t{0} - (first != 0);  // all ones or zero
  return std::min(
      block * kScanBlock + ((inFirst & useFirst) | (inSecond & ~useFirst)), end_);
}

// The record of the normalised text, noting its date for the records after
// it.
[[gnu::always_inline]] inline LogRecord LogReader::Finish(
    std::string_view text, std::int64_t rawLength) {
  static const char kNothing[kRecordPadding] = {};
  if (text.data() == nullptr) text = std::string_view(kNothing, 0);
  if (text.size() > 5) {
    std::memcpy(date_, text.data(), 6);
    dateLength_ = 6;
  }
  LogRecord r;
  r.text = text;
  r.rawLength = rawLength;
  r.length = static_cast<std::int64_t>(text.size());
  r.dateText = std::string_view(date_, dateLength_);
  return r;
}

// The item from p to the end mark at stop, when the byte after the mark is
// in the buffer: the next item starts there, and a CR before an LF mark is
// this item's line end.
[[gnu::always_inline]] inline LogRecord LogReader::Take(std::size_t p,
                                                        std::size_t stop,
                                                        bool line) {
  const char* b = buf_.data();
  pos_ = stop + 1;
  lineStart_ = b[stop] != ',';
  std::size_t raw = stop - p;
  raw -= raw > 0 && b[stop] == '\n' && b[stop - 1] == '\r';
  const std::size_t n = TrimmedLength(
      b + p, line ? std::min(raw, options_.maxRecordBytes) : raw);
  return Finish(std::string_view(b + p, n), static_cast<std::int64_t>(raw));
}

inline LogRecord LogReader::ReadLogRecord(const RecordPieces* pieces) {
  // The common case: an unquoted item whose end and the byte after it are
  // already in the buffer.
  const char* b = buf_.data();
  std::size_t p = pos_;
  while (p < end_ && b[p] == ' ') ++p;
  if (p < end_ && b[p] != '"') {
    const std::size_t stop = NextItemEnd(p);
    if (stop + 1 < end_) return Take(p, stop, false);
  }
  return ReadRecordOtherwise(p, pieces);
}

// A date range prepared once per run, so the per-record test is a few integer
// operations. First and last are DateNumbers (date_time.h).
struct DateRange {
  std::int32_t first = 0;
  std::int32_t last = -1;
};

// A first date without a year excludes nothing; a last date without a year
// admits nothing.
DateRange MakeDateRange(std::int32_t firstDate, std::int32_t lastDate);

// True when the record has at least 10 characters and its date lies in the
// range, in calendar order across 1999/2000. A date field that is not six
// digits is damaged and never in range.
bool InRange(const LogRecord& record, const DateRange& range);

inline bool DateInRange(std::int32_t date, const DateRange& range) {
  return (date >= range.first) & (date <= range.last);
}

// What the reports need of a run record whose first 16 characters are all
// digits, as almost every record is: its DateNumber and ElapsedSeconds, read
// from two words at once. False for any other record, which then takes the
// general way (InRange, ElapsedSeconds); the results are the same.
struct RunDigits {
  std::int32_t date = 0;
  std::int32_t elapsed = 0;
};

inline bool ReadRunDigits(const LogRecord& record, RunDigits& out) {
  if (record.text.size() < 16) return false;
  std::uint64_t w[2];
  std::memcpy(w, record.text.data(), 16);
  constexpr std::uint64_t kBytes = 0x0101010101010101ull;
  std::uint64_t bad = 0;
  for (std::uint64_t& v : w) {
    v ^= 0x30 * kBytes;  // digits become 0..9
    bad |= (v & 0xF0 * kBytes) | ((v + 6 * kBytes) & 0x10 * kBytes);
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFull;  // pairs of digits
  }
  if (bad != 0) return false;
  auto pair = [&](int word, int i) {
    return static_cast<std::int32_t>((w[word] >> (16 * i)) & 0xFF);
  };
  out.date = RecordDateNumber(pair(0, 0), pair(0, 1) * 100 + pair(0, 2));
  out.elapsed = pair(1, 1) * 3600 + pair(1, 2) * 60 + pair(1, 3);
  return true;
}

}  // namespace tmx
