/*
 * Builds the listings as formatted text while the log is read in chunks, then joins them.
 * AddListed appends a record's line to the piece of each listing it matched, spilling large pieces
 * to the reading thread's file; StorePieces files a chunk's pieces behind those already stored, so
 * it must be called in log order. SendListing replays one listing's pieces to a sink once reading
 * is over. A piece knows nothing of the one before it, so dates repeated across a seam are settled
 * only there.
 */
#include "detail/listing_pieces.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/scratch_file.h"
#include "logdata/date_time.h"

namespace tmx {

namespace {

// Characters from 1-based position p, at most n of them, fewer when short.
std::string_view Chars(std::string_view t, size_t p, size_t n) {
  // Positions count from 1, so p = 7 and n = 2 give the 7th and 8th characters; the test keeps
  // substr from throwing on a short text.
  return p <= t.size() ? t.substr(p - 1, n) : std::string_view{};
}

// A piece's text buffer larger than this is given back once stored, so the
// slots of idle workers keep little.
constexpr std::size_t kKeptCapacity = std::size_t{16} << 10;
// A piece this large goes to its thread's file while the chunk is read.
constexpr std::size_t kSpillAt = std::size_t{16} << 10;
constexpr std::size_t kWindow = std::size_t{256} << 10;

// Relies on c.line holding the formatted record. The first line of a piece keeps its date even if
// the piece before ended on it, which SendListing needs to join them.
void Append(ListingPiece& p, const ChunkListings& c, const LogRecord& rec,
            bool isLong, std::int64_t at) {
  PieceFigures& f = p.figures;
  const bool sameDate =
      f.lines > 0 && std::memcmp(f.lastDate, rec.dateText.data(), 6) == 0;
  if (!sameDate) {
    ++f.days;
    std::memcpy(f.lastDate, rec.dateText.data(), 6);
    if (f.lines == 0) std::memcpy(f.firstDate, rec.dateText.data(), 6);
  }
  f.elapsed += ElapsedSeconds(rec);
  ++f.lines;
  const std::size_t start = p.text.size();
  p.text += c.line;
  if (sameDate) std::memset(p.text.data() + start, ' ', 8);
  if (isLong) {
    // The command itself is not in the text: `at` marks where it belongs, before the line end.
    // With full columns, a long record on a piece's first line gets 8+2+5+2+8+2 = 27.
    p.longs.push_back(LongLine{p.text.size(), at, rec.length,
                               std::string(CommandText(rec))});
  }
  p.text += "\r\n";
}

// Reads exactly n bytes at `offset` of the file.
bool ReadAt(int fd, char* to, std::size_t n, std::int64_t offset) {
  // pread may deliver less than asked, so it goes on until n bytes are there; end of file counts
  // as failure.
  while (n > 0) {
    const ssize_t got = ::pread(fd, to, n, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    to += got;
    n -= static_cast<std::size_t>(got);
    offset += got;
  }
  return true;
}

void ResetPiece(ListingPiece& p) {
  p.text.clear();
  if (p.text.capacity() > kKeptCapacity) std::string().swap(p.text);
  p.longs.clear();
  p.figures = PieceFigures{};
}

// Writes a piece to the thread's file and keeps where it went.
void SpillPiece(ChunkListings& c, int j) {
  ListingPiece& p = c.pieces[static_cast<std::size_t>(j)];
  PieceFile& f = *c.spillTo;
  // The file is opened at the first spill, and a failure is remembered so that later pieces do not
  // try again.
  if (f.file == nullptr && !f.failed) {
    f.file = OpenScratchFile();
    f.failed = f.file == nullptr;
  }
  if (f.failed) return;  // kept in memory then, as without a file
  // The ref says so itself: the calling thread must not look at `f` while
  // this thread goes on writing to it.
  const bool lost =
      std::fwrite(p.text.data(), 1, p.text.size(), f.file) != p.text.size();
  if (lost) f.failed = true;
  c.spilled[static_cast<std::size_t>(j)].push_back(PieceRef{
      &f, f.end, p.text.size(), std::move(p.longs), p.figures, lost});
  f.end += static_cast<std::int64_t>(p.text.size());
  // Spilled text no longer counts towards the chunk's size, which the caller limits.
  c.bytes -= p.text.size();
  ResetPiece(p);
}

// One stored piece to the sink; false when the file could not be read.
bool SendRef(PieceStore& s, const PieceRef& r, bool blankFirst,
             const ListingSink& sink, std::vector<char>& window) {
  std::size_t pos = 0, k = 0;
  // Alternates between text and long commands: with 1000 bytes and a long command at 27, it sends
  // bytes 0 to 26, the command, then bytes 27 to 999.
  while (pos < r.bytes || k < r.longs.size()) {
    if (k < r.longs.size() && r.longs[k].at == pos) {
      sink.longLine(sink.context, r.longs[k++]);
      continue;
    }
    std::size_t end = k < r.longs.size() ? r.longs[k].at : r.bytes;
    end = std::min(end, pos + kWindow);
    std::string_view bytes;
    const std::int64_t from = r.where + static_cast<std::int64_t>(pos);
    // A piece lies in a thread's file, in the store's file or, while that is not open, in memory.
    std::FILE* file = r.in != nullptr ? r.in->file : s.spill;
    if (file == nullptr) {
      bytes = std::string_view(s.memory).substr(static_cast<std::size_t>(from),
                                                end - pos);
    } else {
      window.resize(kWindow);
      if (!ReadAt(fileno(file), window.data(), end - pos, from)) return false;
      bytes = std::string_view(window.data(), end - pos);
    }
    if (pos == 0 && blankFirst) {
      sink.text(sink.context, "        ");  // the date the piece before showed
      // The blanks replace the 8 characters of the date column, so the other columns stay aligned.
      bytes.remove_prefix(8);
    }
    sink.text(sink.context, bytes);
    pos = end;
  }
  return true;
}

// Where the next piece's bytes go; false when they find no room.
bool Reserve(PieceStore& store, std::size_t bytes) {
  // Text stays in memory up to kInMemory and then moves to a file. If none can be opened, memory
  // may grow to twice that before a piece is refused.
  if (store.spill == nullptr &&
      store.memory.size() + bytes > PieceStore::kInMemory) {
    store.spill = OpenScratchFile();
    if (store.spill != nullptr) {
      // Memory goes to the front of the file, so offsets already handed out in refs stay valid.
      const bool whole = std::fwrite(store.memory.data(), 1, store.memory.size(),
                                     store.spill) == store.memory.size();
      store.spilled = static_cast<std::int64_t>(store.memory.size());
      std::string().swap(store.memory);
      if (!whole) store.lost = true;
    }
  }
  if (store.spill == nullptr &&
      store.memory.size() + bytes > PieceStore::kInMemory * 2) {
    store.lost = true;
    return false;
  }
  return true;
}

}  // namespace

// Characters 7 to 10 are the time and 11 to 16 the elapsed time: "0930" and "000512" become "09:30
// 00:05:12".
void FormatRecord(const LogRecord& rec, const std::string& dateColumn,
                  std::string& line) {
  std::string_view t = rec.text;
  line.assign(dateColumn);
  line += "  ";
  line += Chars(t, 7, 2);
  line += ':';
  line += Chars(t, 9, 2);
  line += "  ";
  line += Chars(t, 11, 2);
  line += ':';
  line += Chars(t, 13, 2);
  line += ':';
  line += Chars(t, 15, 2);
  line += "  ";
  line += CommandText(rec);
}

void AddListed(ChunkListings& c, std::uint32_t strings, const LogRecord& rec,
               std::int64_t at) {
  const bool isLong = IsLongRecord(rec);
  // Neighbouring records mostly share a date, so the converted column is kept until the date
  // changes.
  if (c.dateColumn.empty() ||
      std::memcmp(c.dateOfColumn, rec.dateText.data(), 6) != 0) {
    c.dateColumn = FormatYmdAsMdy(rec.dateText);
    std::memcpy(c.dateOfColumn, rec.dateText.data(), 6);
  }
  if (isLong) {
    LogRecord fields = rec;  // the date, time and elapsed columns only
    fields.text = rec.text.substr(0, kCommandStart);
    FormatRecord(fields, c.dateColumn, c.line);
  } else {
    FormatRecord(rec, c.dateColumn, c.line);
  }
  for (int j = 0; j < kListings; ++j) {
    // Bit j stands for listing j: a mask of 5 adds the line to listings 0 and 2.
    if ((strings & (std::uint32_t{1} << j)) == 0) continue;
    ListingPiece& p = c.pieces[static_cast<std::size_t>(j)];
    const std::size_t before = p.text.size();
    Append(p, c, rec, isLong, at);
    // Counted before a possible spill, which subtracts the whole piece again.
    c.bytes += p.text.size() - before;
    if (c.spillTo != nullptr && p.text.size() >= kSpillAt) SpillPiece(c, j);
  }
}

PieceStore::~PieceStore() {
  if (spill != nullptr) std::fclose(spill);
  // Refs and spillTo point at these entries, so they must stay in place until the last listing is
  // sent.
  for (PieceFile& f : threadFiles) {
    if (f.file != nullptr) std::fclose(f.file);
  }
}

void StorePieces(PieceStore& store, ChunkListings& c) {
  for (int j = 0; j < kListings; ++j) {
    std::vector<PieceRef>& refs = store.refs[static_cast<std::size_t>(j)];
    // Spilled pieces hold earlier lines than the text still in memory, so their refs go first.
    for (PieceRef& r : c.spilled[static_cast<std::size_t>(j)]) {
      if (r.lost) store.lost = true;
      refs.push_back(std::move(r));
    }
    ListingPiece& p = c.pieces[static_cast<std::size_t>(j)];
    if (p.figures.lines == 0) continue;
    if (Reserve(store, p.text.size())) {
      PieceRef ref;
      ref.bytes = p.text.size();
      ref.longs = std::move(p.longs);
      ref.figures = p.figures;
      if (store.spill != nullptr) {
        ref.where = store.spilled;
        if (std::fwrite(p.text.data(), 1, p.text.size(), store.spill) !=
            p.text.size())
          store.lost = true;
        store.spilled += static_cast<std::int64_t>(p.text.size());
      } else {
        ref.where = static_cast<std::int64_t>(store.memory.size());
        store.memory += p.text;
      }
      store.refs[static_cast<std::size_t>(j)].push_back(std::move(ref));
    }
  }
  ClearPieces(c);
}

void ClearPieces(ChunkListings& c) {
  for (ListingPiece& p : c.pieces) ResetPiece(p);
  for (std::vector<PieceRef>& refs : c.spilled) refs.clear();
  c.bytes = 0;
}

bool SendListing(PieceStore& store, int which, const ListingSink& sink,
                 ListingFigures& figures) {
  // ReadAt reads through the descriptor, past the stdio buffers, so everything must be flushed
  // first; no thread may still be writing.
  if (store.spill != nullptr && std::fflush(store.spill) != 0) return false;
  for (PieceFile& f : store.threadFiles) {
    if (f.file != nullptr && std::fflush(f.file) != 0) return false;
  }
  std::vector<char> window;
  char last[6] = {};
  bool any = false;
  for (const PieceRef& r : store.refs[static_cast<std::size_t>(which)]) {
    const bool blankFirst = any && std::memcmp(r.figures.firstDate, last, 6) == 0;
    // A date running across a seam was counted by both pieces: 2 days and 3 days sharing one make
    // 4. Figures are added to, so the caller passes them zeroed.
    figures.days += r.figures.days - (blankFirst ? 1 : 0);
    figures.elapsed += r.figures.elapsed;
    std::memcpy(last, r.figures.lastDate, 6);
    any = true;
    if (!SendRef(store, r, blankFirst, sink, window)) return false;
  }
  return true;
}

}  // namespace tmx
