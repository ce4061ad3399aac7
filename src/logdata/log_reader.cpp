#include "logdata/log_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#include "files/file_ops.h"
#include "files/own_file.h"
#include "logdata/characters.h"
#include "logdata/date_time.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TMX_HAVE_AVX2_PATH 1
#endif

namespace tmx {
namespace {

constexpr char kCtrlZ = 26;
constexpr std::size_t kBlock = kScanBlock;

struct BlockMasks {
  std::uint64_t itemEnds;  // comma, LF, or CR not followed by LF
  bool ctrlZ;              // some byte is a Ctrl-Z
};

// Marks the item ends of the 64 bytes at p, one bit a byte, and upper-cases
// their a-z. Every byte of the log ends up in a record or is a delimiter,
// so whole blocks can be normalised as they arrive; doing a block twice
// changes nothing. A CR LF is marked at its LF only, so that the next item
// starts right after the mark; p[64] is read to see what follows a CR.
BlockMasks PrepareBlock(char* p) {
  BlockMasks m{0, false};
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i ctrlZ = _mm_set1_epi8(kCtrlZ);
  const __m128i a = _mm_set1_epi8('a');
  const __m128i range = _mm_set1_epi8('z' - 'a');
  const __m128i caseBit = _mm_set1_epi8(0x20);
  __m128i anyCtrlZ = _mm_setzero_si128();
  for (int k = 0; k < 4; ++k) {
    __m128i* at = reinterpret_cast<__m128i*>(p + 16 * k);
    __m128i v = _mm_loadu_si128(at);
    __m128i next =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 1));
    __m128i crlf =
        _mm_and_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(next, lf));
    __m128i ends = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, cr)),
        _mm_cmpeq_epi8(v, lf));
    ends = _mm_andnot_si128(crlf, ends);
    m.itemEnds |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(ends))}
                  << (16 * k);
    anyCtrlZ = _mm_or_si128(anyCtrlZ, _mm_cmpeq_epi8(v, ctrlZ));
    __m128i t = _mm_sub_epi8(v, a);
    __m128i lower = _mm_cmpeq_epi8(_mm_min_epu8(t, range), t);
    _mm_storeu_si128(at, _mm_sub_epi8(v, _mm_and_si128(lower, caseBit)));
  }
  m.ctrlZ = _mm_movemask_epi8(anyCtrlZ) != 0;
#else
  for (std::size_t i = 0; i < kBlock; ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (c == ',' || c == '\n' || (c == '\r' && p[i + 1] != '\n')) {
      m.itemEnds |= std::uint64_t{1} << i;
    }
    if (c == kCtrlZ) m.ctrlZ = true;
    if (static_cast<unsigned>(c - 'a') < 26u)
      p[i] = static_cast<char>(c - 0x20);
  }
#endif
  return m;
}

#if defined(TMX_HAVE_AVX2_PATH)
// The same as PrepareBlock, 32 bytes a step, for processors that have it.
[[gnu::target("avx2")]] BlockMasks PrepareBlockAvx2(char* p) {
  BlockMasks m{0, false};
  const __m256i comma = _mm256_set1_epi8(',');
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i ctrlZ = _mm256_set1_epi8(kCtrlZ);
  const __m256i a = _mm256_set1_epi8('a');
  const __m256i range = _mm256_set1_epi8('z' - 'a');
  const __m256i caseBit = _mm256_set1_epi8(0x20);
  __m256i anyCtrlZ = _mm256_setzero_si256();
  for (int k = 0; k < 2; ++k) {
    __m256i* at = reinterpret_cast<__m256i*>(p + 32 * k);
    __m256i v = _mm256_loadu_si256(at);
    __m256i next =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k + 1));
    __m256i crlf =
        _mm256_and_si256(_mm256_cmpeq_epi8(v, cr), _mm256_cmpeq_epi8(next, lf));
    __m256i ends = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(v, comma), _mm256_cmpeq_epi8(v, cr)),
        _mm256_cmpeq_epi8(v, lf));
    ends = _mm256_andnot_si256(crlf, ends);
    m.itemEnds |=
        std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(ends))}
        << (32 * k);
    anyCtrlZ = _mm256_or_si256(anyCtrlZ, _mm256_cmpeq_epi8(v, ctrlZ));
    __m256i t = _mm256_sub_epi8(v, a);
    __m256i lower = _mm256_cmpeq_epi8(_mm256_min_epu8(t, range), t);
    _mm256_storeu_si256(at,
                        _mm256_sub_epi8(v, _mm256_and_si256(lower, caseBit)));
  }
  m.ctrlZ = _mm256_movemask_epi8(anyCtrlZ) != 0;
  return m;
}

// The same, 64 bytes a step, the marks made straight into mask registers.
[[gnu::target("avx512f,avx512bw")]] BlockMasks PrepareBlockAvx512(char* p) {
  const __m512i v = _mm512_loadu_si512(p);
  const __m512i next = _mm512_loadu_si512(p + 1);
  const __mmask64 cr = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\r'));
  const __mmask64 lfNext =
      _mm512_cmpeq_epi8_mask(next, _mm512_set1_epi8('\n'));
  const __mmask64 ends =
      _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(',')) |
      _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n')) | (cr & ~lfNext);
  const __mmask64 lower = _mm512_cmplt_epu8_mask(
      _mm512_sub_epi8(v, _mm512_set1_epi8('a')), _mm512_set1_epi8(26));
  _mm512_storeu_si512(p,
                      _mm512_mask_sub_epi8(v, lower, v, _mm512_set1_epi8(0x20)));
  return {static_cast<std::uint64_t>(ends),
          _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(kCtrlZ)) != 0};
}

// Blocks first..last-1 of buf prepared, their marks in ends, one function
// a width so that each block's step is inlined; returns the first block
// that holds a Ctrl-Z, or last.
using PrepareRun = std::size_t (*)(char* buf, std::uint64_t* ends,
                                   std::size_t first, std::size_t last);
[[gnu::target("avx2")]] std::size_t PrepareRunAvx2(char* buf,
                                                   std::uint64_t* ends,
                                                   std::size_t first,
                                                   std::size_t last) {
  for (std::size_t b = first; b < last; ++b) {
    const BlockMasks m = PrepareBlockAvx2(buf + b * kBlock);
    ends[b] = m.itemEnds;
    if (m.ctrlZ) return b;
  }
  return last;
}
[[gnu::target("avx512f,avx512bw")]] std::size_t PrepareRunAvx512(
    char* buf, std::uint64_t* ends, std::size_t first, std::size_t last) {
  for (std::size_t b = first; b < last; ++b) {
    const BlockMasks m = PrepareBlockAvx512(buf + b * kBlock);
    ends[b] = m.itemEnds;
    if (m.ctrlZ) return b;
  }
  return last;
}
#endif

std::size_t PrepareRun16(char* buf, std::uint64_t* ends, std::size_t first,
                         std::size_t last) {
  for (std::size_t b = first; b < last; ++b) {
    const BlockMasks m = PrepareBlock(buf + b * kBlock);
    ends[b] = m.itemEnds;
    if (m.ctrlZ) return b;
  }
  return last;
}

// The widest way up to step bytes (0: any) the processor has.
PrepareRun PrepareRunFor(std::size_t step) {
#if defined(TMX_HAVE_AVX2_PATH)
  static const bool avx2 =
      (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  static const bool avx512 = __builtin_cpu_supports("avx512f") &&
                             __builtin_cpu_supports("avx512bw");
  if (step == 0) step = 64;
  if (step >= 64 && avx512) return PrepareRunAvx512;
  if (step >= 32 && avx2) return PrepareRunAvx2;
#else
  (void)step;
#endif
  return PrepareRun16;
}

// Characters from..to-1 (0-based) of t, cut to its length.
std::string_view Field(std::string_view t, std::size_t from, std::size_t to) {
  from = std::min(from, t.size());
  return t.substr(from, std::min(to, t.size()) - from);
}

}  // namespace

LogReader::~LogReader() { CloseLog(); }

void LogReader::Start(LogReaderOptions options) {
  options_ = options;
  options_.bufferBytes = std::max<std::size_t>(options_.bufferBytes, 1);
  options_.maxRecordBytes = std::max<std::size_t>(options_.maxRecordBytes, 1);
  if (cap_ != options_.bufferBytes) {
    buf_.clear();
    itemEnds_.clear();
    Resize(options_.bufferBytes);
    buf_.shrink_to_fit();
    itemEnds_.shrink_to_fit();
  }
  pos_ = end_ = maskedEnd_ = 0;
  done_ = false;
  dateLength_ = 0;
  lineStart_ = true;
  ReadMore();
}

void LogReader::OpenLog(const std::string& path, LogReaderOptions options) {
  CloseLog();
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  openError_ = fd < 0 ? errno : 0;
  if (fd >= 0 && ::fstat(fd, &st) != 0) openError_ = errno;
  if (fd >= 0 && openError_ == 0 && !S_ISREG(st.st_mode)) {
    openError_ = S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
  }
  if (fd >= 0 && openError_ == 0) {
    const Distrust distrust = DistrustOf(fd, path);
    if (distrust != Distrust::None)
      openError_ = kUntrustedLog - static_cast<int>(distrust);
  }
  if (fd >= 0 && openError_ != 0) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) return;  // behaves as a file of length 0
  fd_ = fd;
  length_ = S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
  // What a logger appends from now on is left for the next scan: it may be
  // in the middle of writing a record.
  unread_ = S_ISREG(st.st_mode) ? length_ : -1;
  Start(options);
}

void LogReader::OpenLogFromMemory(std::string bytes, LogReaderOptions options) {
  CloseLog();
  openError_ = 0;
  memory_ = std::move(bytes);
  length_ = static_cast<std::int64_t>(memory_.size());
  Start(options);
}

void LogReader::OpenLogRange(int fd, std::int64_t from, std::int64_t end,
                             std::int64_t softEnd, LogReaderOptions options) {
  CloseLog();
  fd_ = fd;
  ranged_ = true;
  length_ = end;
  sourceOffset_ = from;
  rangeEnd_ = end;
  softEnd_ = softEnd;
  Start(options);
}

void LogReader::ReadAgain() {
  if (!IsRegularFile()) return;
  if (::lseek(fd_, 0, SEEK_SET) != 0) {
    pos_ = end_ = 0;  // reads as the end of the data
    done_ = true;
    return;
  }
  unread_ = length_;
  sourceOffset_ = 0;
  Start(options_);
}

void LogReader::CloseLog() {
  if (fd_ >= 0 && !ranged_) ::close(fd_);
  ranged_ = false;
  sourceOffset_ = 0;
  fd_ = -1;
  memory_.clear();
  memoryPos_ = 0;
  pos_ = end_ = 0;
  done_ = true;
  length_ = 0;
  dateLength_ = 0;
}

// Appends the next chunk of the source after end_ (there must be room).
// Either adds at least one byte or marks the source done.
void LogReader::ReadMore() {
  if (done_) return;
  char* dst = buf_.data() + end_;
  std::size_t room = cap_ - end_;
  if (options_.readBytes > 0) room = std::min(room, options_.readBytes);
  std::size_t n = 0;
  if (ranged_) {
    // Past the soft end only the last item is left to finish: small reads.
    constexpr std::size_t kTailRead = 16 * 1024;
    const std::int64_t off = sourceOffset_;
    std::int64_t left = rangeEnd_ - off;
    if (off < softEnd_) {
      left = std::min(left, std::max<std::int64_t>(softEnd_ - off, kTailRead));
    } else {
      left = std::min<std::int64_t>(left, kTailRead);
    }
    room = static_cast<std::size_t>(std::min<std::int64_t>(
        static_cast<std::int64_t>(room), std::max<std::int64_t>(left, 0)));
    const ssize_t got =
        room > 0 ? ReadSome(fd_, dst, room, off, options_.ops) : 0;
    n = got > 0 ? static_cast<std::size_t>(got) : 0;
  } else if (fd_ >= 0) {
    if (unread_ >= 0)
      room = static_cast<std::size_t>(std::min<std::int64_t>(room, unread_));
    const ssize_t got =
        room > 0 ? ReadSome(fd_, dst, room, -1, options_.ops) : 0;
    n = got > 0 ? static_cast<std::size_t>(got) : 0;
    if (unread_ >= 0) unread_ -= static_cast<std::int64_t>(n);
  } else {
    n = std::min(room, memory_.size() - memoryPos_);
    std::memcpy(dst, memory_.data() + memoryPos_, n);
    memoryPos_ += n;
  }
  std::size_t to = end_ + n;
  const std::size_t before = end_;
  end_ = Prepare(maskedEnd_, to);
  sourceOffset_ += static_cast<std::int64_t>(end_ - before);
  if (n == 0 || end_ < to) done_ = true;
}

// Prepares the blocks holding buf_[from, to) and returns where the data
// ends: at the first Ctrl-Z, else at to. An item end is marked at a comma,
// an LF, or a CR that no LF follows, so that a CR LF is one mark and the next
// item starts right after it. A CR as the last byte is marked; the readers
// look at the byte after such a mark themselves. The buffer has one block of
// padding; bits at or past end_ are never trusted.
std::size_t LogReader::Prepare(std::size_t from, std::size_t to) {
  const PrepareRun run = PrepareRunFor(options_.blockStep);
  const std::size_t last = (to + kBlock - 1) / kBlock;
  for (std::size_t block = from / kBlock; block < last; ++block) {
    block = run(buf_.data(), itemEnds_.data(), block, last);
    if (block == last) break;
    // A Ctrl-Z in the block; it ends the data when it is among the new bytes.
    const std::size_t base = block * kBlock;
    const std::size_t lo = std::max(base, from);
    const char* hit = static_cast<const char*>(std::memchr(
        buf_.data() + lo, kCtrlZ, std::min(to, base + kBlock) - lo));
    if (hit != nullptr) {
      to = static_cast<std::size_t>(hit - buf_.data());
      break;
    }
  }
  // What follows the last byte has not arrived (the padding may hold an old
  // LF).
  if (to > 0 && buf_[to - 1] == '\r') {
    itemEnds_[(to - 1) / kBlock] |= std::uint64_t{1} << ((to - 1) % kBlock);
  }
  maskedEnd_ = to;
  return to;
}

// Capacity for reading; the allocation adds one block of padding, which is
// also the padding every record in the buffer has after it.
void LogReader::Resize(std::size_t capacity) {
  cap_ = capacity;
  static_assert(kBlock >= kRecordPadding);
  buf_.resize(cap_ + kBlock);
  itemEnds_.resize(cap_ / kBlock + 2);
}

std::size_t LogReader::Find(Stop stop, std::size_t from) {
  if (stop == Stop::Quote) {
    const void* hit = std::memchr(buf_.data() + from, '"', end_ - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) -
                                          buf_.data())
               : end_;
  }
  std::size_t at = NextItemEnd(from);
  while (stop == Stop::LineEnd && at < end_ && buf_[at] == ',')
    at = NextItemEnd(at + 1);
  return at;
}

// Passes n bytes of a long item at buf_[from] on: its head is kept, its
// last solid byte noted, and the bytes go to the pieces when given.
void LogReader::PassOn(LongItem& item, std::size_t from, std::size_t n,
                       const RecordPieces* pieces) {
  const char* p = buf_.data() + from;
  if (item.streamed < static_cast<std::int64_t>(kLongRecordHead)) {
    const std::size_t keep = std::min<std::size_t>(
        n, kLongRecordHead - static_cast<std::size_t>(item.streamed));
    std::memcpy(head_ + item.streamed, p, keep);
  }
  std::size_t i = n;
  while (i >= 8) {  // whole words of NUL bytes first: a sparse file
    std::uint64_t w;
    std::memcpy(&w, p + i - 8, 8);
    if (w != 0) break;
    i -= 8;
  }
  for (; i > 0; --i) {
    if (!IsBlankOrNul(p[i - 1])) {
      item.lastSolid = item.streamed + static_cast<std::int64_t>(i) - 1;
      break;
    }
  }
  if (pieces != nullptr && pieces->take != nullptr && n > 0) {
    pieces->take(pieces->context, std::string_view(p, n));
  }
  item.streamed += static_cast<std::int64_t>(n);
}

// Moves the bytes from start on to the front of the buffer, so the next
// read has room after them.
void LogReader::ShiftToFront(std::size_t start) {
  if (start == 0) return;
  std::memmove(buf_.data(), buf_.data() + start, end_ - start);
  end_ -= start;
  maskedEnd_ = 0;
}

// Room for more of a record whose end has not arrived: a record that fills
// the whole buffer goes by in pieces instead of growing it, so memory stays
// the buffer's, whatever the length. The record then starts at 0.
void LogReader::RoomForRecord(std::size_t& start, LongItem& item,
                              const RecordPieces* pieces) {
  if (end_ - start >= options_.bufferBytes) {
    // All but a last CR, whose LF may be next.
    std::size_t n = end_ - start;
    if (n > 1 && buf_[end_ - 1] == '\r') --n;
    PassOn(item, start, n, pieces);
    item.streaming = true;
    start += n;
  }
  ShiftToFront(start);
  start = 0;
}

// Room for more of a line whose end has not arrived: past the cap only its
// first maxRecordBytes are kept (the rest counted in dropped), and the
// buffer grows, rarely, while the line is shorter than that. scan is where
// the search for its end goes on.
void LogReader::RoomForLine(std::size_t& start, std::size_t& scan,
                            std::int64_t& dropped) {
  const std::size_t max = options_.maxRecordBytes;
  if (scan - start > max) {  // keep the first max bytes, drop the rest
    dropped += static_cast<std::int64_t>(scan - start - max);
    scan = end_ = start + max;
    maskedEnd_ = std::min(maskedEnd_, end_);
  }
  ShiftToFront(start);
  scan -= start;
  start = 0;
  if (end_ == cap_) Resize(std::min(cap_ * 2, max + options_.bufferBytes));
}

// Scans from pos_ for the stop byte, loading more data as needed and keeping
// the item's bytes together. On return pos_ is at the stop byte, or at end_
// when the data ended first.
LogReader::Span LogReader::ScanTo(Stop stop, const RecordPieces* pieces) {
  std::size_t start = pos_;
  std::size_t scan = pos_;
  std::int64_t dropped = 0;
  LongItem item;
  for (;;) {
    pos_ = Find(stop, scan);
    if (pos_ < end_ || done_) break;
    if (stop == Stop::LineEnd) {
      scan = end_;
      RoomForLine(start, scan, dropped);
    } else {
      RoomForRecord(start, item, pieces);
      scan = end_;
    }
    ReadMore();
  }
  std::size_t length = pos_ - start;
  if (stop != Stop::Quote && pos_ < end_ && buf_[pos_] == '\n' && length > 0 &&
      buf_[pos_ - 1] == '\r') {
    --length;  // the CR of the CR LF marked at its LF
    --pos_;
  }
  if (item.streaming) {
    PassOn(item, start, length, pieces);
    return {start, 0, item.streamed, true, item.lastSolid + 1};
  }
  // Only lines are cut to the cap; a record that does not fit goes by in
  // pieces instead.
  const std::size_t max = options_.maxRecordBytes;
  return {start, stop == Stop::LineEnd ? std::min(length, max) : length,
          dropped + static_cast<std::int64_t>(length)};
}

std::string_view LogReader::Normalised(const Span& span) const {
  const char* p = buf_.data() + span.start;
  return {p, TrimmedLength(p, span.length)};
}

// Makes sure a byte is at pos_ if the source has one. When the buffer is
// full, the record being returned is moved to held_ first, since the buffer
// is then refilled from its start.
bool LogReader::Peek(std::string_view& text) {
  if (pos_ < end_) return true;
  if (done_) return false;
  if (end_ == cap_) {
    if (!text.empty() && text.data() != held_.data()) {
      held_.assign(text.begin(), text.end());
      held_.resize(text.size() + kRecordPadding, '\0');
      text = std::string_view(held_.data(), text.size());
    }
    pos_ = end_ = maskedEnd_ = 0;
  }
  ReadMore();
  return pos_ < end_;
}

// Consumes CR LF, a lone CR or a lone LF at pos_, if there is one.
void LogReader::SkipLineEnd(std::string_view& text) {
  if (!Peek(text)) return;
  char c = buf_[pos_];
  if (c == '\n') {
    ++pos_;
  } else if (c == '\r') {
    ++pos_;
    if (Peek(text) && buf_[pos_] == '\n') ++pos_;
  }
}

// What the inline ReadLogRecord does not take: a quoted item, an item whose
// end has not arrived, the end of the data.
LogRecord LogReader::ReadRecordOtherwise(std::size_t p,
                                         const RecordPieces* pieces) {
  if (p < end_ && buf_[p] == '"') {
    if (std::optional<LogRecord> r = TakeQuoted(p)) return *r;
  }
  pos_ = p;
  return ReadItemSlowly(pieces);
}

// A quoted item at p whose closing quote, the blanks after it and the two
// bytes after those are in the buffer: what ReadItemSlowly makes of it,
// without its calls. Logs with many short quoted items spend their time
// here.
[[gnu::always_inline]] inline std::optional<LogRecord> LogReader::TakeQuoted(
    std::size_t p) {
  const char* b = buf_.data();
  const void* hit = std::memchr(b + p + 1, '"', end_ - p - 1);
  if (hit == nullptr) return std::nullopt;
  const std::size_t close =
      static_cast<std::size_t>(static_cast<const char*>(hit) - b);
  std::size_t q = close + 1;
  while (q < end_ && b[q] == ' ') ++q;
  if (q + 2 >= end_) return std::nullopt;
  const std::size_t raw = close - (p + 1);
  const std::size_t n = TrimmedLength(b + p + 1, raw);
  if (b[q] == ',') {
    pos_ = q + 1;
    lineStart_ = false;
  } else if (b[q] == '\r' || b[q] == '\n') {
    pos_ = q + 1 + (b[q] == '\r' && b[q + 1] == '\n');
    lineStart_ = true;
  } else {  // any other character begins the next item
    pos_ = q;
    lineStart_ = false;
  }
  return Finish(std::string_view(b + p + 1, n), static_cast<std::int64_t>(raw));
}

LogRecord LogReader::ReadItemSlowly(const RecordPieces* pieces) {
  std::string_view text;
  for (;;) {  // blanks before the item
    while (pos_ < end_ && buf_[pos_] == ' ') ++pos_;
    if (pos_ < end_ || done_) break;
    pos_ = end_ = maskedEnd_ = 0;
    ReadMore();
  }
  if (pos_ == end_) return Finish(text, 0);
  const bool quoted = buf_[pos_] == '"';
  if (quoted) ++pos_;
  Span span = ScanTo(quoted ? Stop::Quote : Stop::ItemEnd, pieces);
  if (span.streamed) {
    text =
        std::string_view(head_, static_cast<std::size_t>(std::min<std::int64_t>(
                                    span.normalised, kLongRecordHead)));
  } else {
    text = Normalised(span);
  }
  if (quoted) {
    if (pos_ < end_) ++pos_;  // the closing quote
    while (Peek(text) && buf_[pos_] == ' ') ++pos_;
  }
  if (Peek(text) && buf_[pos_] == ',') {
    ++pos_;
    lineStart_ = false;
  } else {
    // After a closing quote any other character begins the next item.
    lineStart_ =
        !quoted || pos_ == end_ || buf_[pos_] == '\r' || buf_[pos_] == '\n';
    SkipLineEnd(text);
  }
  Peek(text);  // so that LogAtEnd knows without reading
  LogRecord r = Finish(text, span.rawLength);
  if (span.streamed) r.length = span.normalised;
  return r;
}

LogRecord LogReader::ReadLogLine() {
  if (pos_ < end_) {
    std::size_t stop = Find(Stop::LineEnd, pos_);
    if (stop + 1 < end_) return Take(pos_, stop, true);
  }
  std::string_view text;
  if (!Peek(text)) return Finish(text, 0);
  Span span = ScanTo(Stop::LineEnd);
  text = Normalised(span);
  lineStart_ = true;
  SkipLineEnd(text);
  Peek(text);
  return Finish(text, span.rawLength);
}

std::string LogProblem(const std::string& name, int openError) {
  // Only an empty LOG FILE without a home directory names no log at all.
  if (name.empty())
    return "NO LOG FILE: NO HOME DIRECTORY FOR TMXLOG'S LOG (SET HOME OR TYPE "
           "A LOG FILE)";
  if (openError == 0) return "FILE " + name + " IS EMPTY";
  if (openError == kNotRegularFile)
    return "FILE " + name + " IS NOT A REGULAR FILE";
  if (openError < kUntrustedLog) {
    return "FILE " + name + " " +
           DistrustText(static_cast<Distrust>(kUntrustedLog - openError));
  }
  return "FILE " + name + " CANNOT BE OPENED: " + ErrorText(openError);
}

std::string_view TimeText(const LogRecord& record) {
  return Field(record.text, 6, 10);
}
std::string_view ElapsedText(const LogRecord& record) {
  return Field(record.text, 10, 16);
}
std::string_view CommandText(const LogRecord& record) {
  return Field(record.text, kCommandStart, record.text.size());
}

RecordKind KindOf(const LogRecord& record) {
  std::size_t n = record.text.size();
  return n < 10    ? RecordKind::Short
         : n == 10 ? RecordKind::SwitchOn
                   : RecordKind::Run;
}

std::int32_t ElapsedSeconds(const LogRecord& record) {
  return TimeToSeconds(ElapsedText(record));
}

DateRange MakeDateRange(std::int32_t firstDate, std::int32_t lastDate) {
  // Record dates are never negative, so -1 as the last date admits nothing.
  DateRange range;
  range.first = firstDate < kFirstDateWithYear ? INT32_MIN : firstDate;
  range.last = lastDate < kFirstDateWithYear ? -1 : lastDate;
  return range;
}

bool InRange(const LogRecord& record, const DateRange& range) {
  if (record.text.size() < 10) return false;
  // Without branches on the century or on the bounds: both go either way
  // from one record to the next.
  const unsigned char* d =
      reinterpret_cast<const unsigned char*>(record.text.data());
  unsigned v[6];
  bool damaged = false;
  for (int i = 0; i < 6; ++i) {
    v[i] = static_cast<unsigned>(d[i] - '0');
    damaged |= v[i] > 9;
  }
  if (damaged) return false;
  const std::int32_t date = RecordDateNumber(
      static_cast<std::int32_t>(v[0] * 10 + v[1]),
      static_cast<std::int32_t>(v[2] * 1000 + v[3] * 100 + v[4] * 10 + v[5]));
  return DateInRange(date, range);
}

}  // namespace tmx
