// The lines of the detail listings, formatted by the thread that found the
// records. A piece is what one stretch of the log gives one listing: its
// printer bytes and its figures. Pieces are kept in log order, in memory
// and beyond a few megabytes in a temporary file, and each listing is then
// sent from its own pieces only, so the work of formatting is spread over
// the workers and memory stays small however much is listed.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "logdata/log_reader.h"

namespace tmx {

inline constexpr int kListings = 20;

// The record in the columns of the heading: date 1-8, time 11-15, elapsed
// 18-25, command line from 28; `dateColumn` is the 8 characters of the date
// column. `line` is reused so a record costs no allocation once it has grown.
void FormatRecord(const LogRecord& rec, const std::string& dateColumn,
                  std::string& line);

// A record too long to hold: its command goes at `at` in the piece's text,
// read again from the log; `head` is what is printed if it cannot be.
struct LongLine {
  std::size_t at = 0;
  std::int64_t offset = 0;  // of the record's item in the log
  std::int64_t length = 0;  // its normalised length
  std::string head;         // its command's first characters
};

// The figures of a piece. Its first line shows the date; where the piece
// before ended on the same date, that column is blanked when it is sent.
struct PieceFigures {
  std::int64_t days = 0;
  std::int64_t elapsed = 0;
  std::int64_t lines = 0;
  char firstDate[6] = {};
  char lastDate[6] = {};
};

struct ListingPiece {
  std::string text;  // printer lines, each ended by CR LF
  std::vector<LongLine> longs;
  PieceFigures figures;
};

// The temporary file of one reading thread: its pieces that grew large go
// there as they are made, so a thread never waits for the ones before it.
struct PieceFile {
  std::FILE* file = nullptr;
  std::int64_t end = 0;
  bool failed = false;
};

// A piece kept away from its chunk: in the store's memory (file null, or
// the store's own file) or in a reading thread's file.
struct PieceRef {
  const PieceFile* in = nullptr;  // null: the store's memory or file
  std::int64_t where = 0;
  std::size_t bytes = 0;
  std::vector<LongLine> longs;
  PieceFigures figures;
  bool lost = false;  // the write to the thread's file failed
};

// What one stretch of the log gives every listing: pieces that went to the
// thread's file already, then the piece still in memory.
struct ChunkListings {
  std::array<ListingPiece, kListings> pieces;
  std::array<std::vector<PieceRef>, kListings> spilled;
  PieceFile* spillTo = nullptr;  // where large pieces go; null: kept
  std::size_t bytes = 0;         // of the pieces still in memory
  std::string dateColumn, line;  // reused
  char dateOfColumn[6] = {};     // the date dateColumn shows
};

// Adds the record to the piece of every listing whose bit is in `strings`.
// `at` is the offset of its item in the log.
void AddListed(ChunkListings& c, std::uint32_t strings, const LogRecord& rec,
               std::int64_t at);

// The pieces of every listing in log order.
struct PieceStore {
  static constexpr std::size_t kInMemory = std::size_t{4} << 20;
  std::array<std::vector<PieceRef>, kListings> refs;
  std::vector<PieceFile> threadFiles;  // one a reading thread
  std::string memory;
  std::FILE* spill = nullptr;
  std::int64_t spilled = 0;  // bytes written to the file
  bool lost = false;         // what found no room; the listings lack it
  PieceStore() = default;
  PieceStore(const PieceStore&) = delete;
  PieceStore& operator=(const PieceStore&) = delete;
  ~PieceStore();
};

// Moves the pieces of `c` to the end of the store and empties `c` (a large
// buffer is given back, so many idle slots hold little).
void StorePieces(PieceStore& store, ChunkListings& c);
// Empties `c` without storing (the results of a chunk read again elsewhere).
void ClearPieces(ChunkListings& c);

// Where the bytes of one listing go: its text in order, and at each long
// line's place its command.
struct ListingSink {
  void (*text)(void* context, std::string_view bytes) = nullptr;
  void (*longLine)(void* context, const LongLine& line) = nullptr;
  void* context = nullptr;
};

// The figures of a whole listing.
struct ListingFigures {
  std::int64_t days = 0;
  std::int64_t elapsed = 0;
};

// Sends listing `which` from its pieces, the date column of a piece's first
// line blanked where the piece before it ended on that date. False when the
// temporary file could not be read back whole.
bool SendListing(PieceStore& store, int which, const ListingSink& sink,
                 ListingFigures& figures);

}  // namespace tmx
