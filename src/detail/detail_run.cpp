#include "detail/detail_run.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_frame.h"
#include "config/report_settings.h"
#include "detail/detail_report.h"
#include "detail/listing_pieces.h"
#include "detail/match_store.h"
#include "engine/match_stream.h"
#include "engine/matcher.h"
#include "engine/scan.h"
#include "logdata/date_time.h"
#include "logdata/log_reader.h"
#include "output/report_output.h"

namespace tmx {

namespace {

// A screen page holds this many record lines before the run waits.
constexpr int kPageLines = 18;

struct DetailBounds {
  std::string logName;
  std::string startText;  // DateNumber digits, as the heading shows them
  std::string endText;
  DateRange range;
};

// One listing's figures; each listing starts them afresh.
struct Listing {
  std::int64_t days = 0;
  std::int64_t elapsed = 0;  // seconds; 64 bits, as a huge log can overflow 32
  std::string lastDate;
  int pageLines = 0;
  bool ended = false;  // Esc at a page prompt: no more listing in this run
};

std::string_view Trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

void PauseOnScreen(RunTarget& target, Listing& listing) {
  if (target.screen == nullptr || !IsScreen(target.output)) return;
  if (AnyKeyPrompt(*target.screen, 25, 1) == KeyEsc) listing.ended = true;
  ClearScreen(*target.screen);
  listing.pageLines = 0;
}

void SendHeading(RunTarget& target, const DetailBounds& b,
                 std::string_view search) {
  TargetLine(target, "Looking for: " + std::string(search));
  TargetLine(target, "   LOG FILE: " + b.logName);
  TargetLine(target, " START DATE: " + FormatYmdAsMdy(b.startText));
  TargetLine(target, "   END DATE: " + FormatYmdAsMdy(b.endText));
  TargetLine(target, "");
  TargetLine(target, "  DATE    TIME   ELAPSED   COMMAND LINE");
  TargetLine(target, "--------  -----  --------  ------------------------");
}

// Where a record too long to hold can be read again: the log's descriptor
// (fd < 0 when it cannot be, as for a FIFO), the item's offset and the log's
// length.
struct LongSource {
  int fd = -1;
  std::int64_t at = 0;
  std::int64_t end = 0;
};

// Sends characters 19 to `length` of a long record as they are read again.
struct CommandPrinter {
  RunTarget* target;
  std::int64_t position = 0;
  std::int64_t length = 0;
  bool any = false;
};

void PrintCommandPiece(void* context, std::string_view piece) {
  CommandPrinter& p = *static_cast<CommandPrinter*>(context);
  p.any = true;
  const std::int64_t from = std::max<std::int64_t>(
      p.position, static_cast<std::int64_t>(kCommandStart));
  const std::int64_t to = std::min<std::int64_t>(
      p.position + static_cast<std::int64_t>(piece.size()), p.length);
  if (from < to) {
    TargetPart(*p.target,
               piece.substr(static_cast<std::size_t>(from - p.position),
                            static_cast<std::size_t>(to - from)));
  }
  p.position += static_cast<std::int64_t>(piece.size());
}

// The command line of a record too long to hold (its normalised length and
// its command's first characters), read again from the log and sent in
// pieces; only those first characters when the log cannot be read again.
void SendLongText(RunTarget& target, std::int64_t length, std::string_view head,
                  const LongSource& source) {
  CommandPrinter printer{&target, 0, length, false};
  if (source.fd >= 0) {
    LogReaderOptions options;
    options.bufferBytes =
        64 * 1024;  // no larger than any reader's: it streams again
    LogReader again;
    again.OpenLogRange(source.fd, source.at, source.end, source.at + 1,
                       options);
    RecordPieces pieces{PrintCommandPiece, &printer};
    again.ReadLogRecord(&pieces);
  }
  if (!printer.any) TargetPart(target, head);
}

void SendLongCommand(RunTarget& target, const LogRecord& rec,
                     const LongSource& source) {
  SendLongText(target, rec.length, CommandText(rec), source);
}

// One listed record: its line, the day count, the elapsed total and the
// pause after every page on the screen. `dateColumn` and `line` are reused.
void ListRecord(RunTarget& target, Listing& listing, const LogRecord& rec,
                std::string& dateColumn, std::string& line,
                const LongSource& source = {}) {
  if (rec.dateText != listing.lastDate) {
    ++listing.days;
    listing.lastDate.assign(rec.dateText);
    dateColumn = FormatYmdAsMdy(rec.dateText);
  } else {
    dateColumn.assign(8, ' ');
  }
  listing.elapsed += ElapsedSeconds(rec);
  if (IsLongRecord(rec)) {
    LogRecord fields = rec;  // the date, time and elapsed columns only
    fields.text = rec.text.substr(0, kCommandStart);
    FormatRecord(fields, dateColumn, line);
    TargetPart(target, line);
    SendLongCommand(target, rec, source);
    TargetLine(target, "");
  } else {
    FormatRecord(rec, dateColumn, line);
    TargetLine(target, line);
  }
  if (++listing.pageLines >= kPageLines) PauseOnScreen(target, listing);
}

void SendTotals(RunTarget& target, Listing& listing) {
  TargetLine(target, "");
  TargetLine(target, "TOTAL NUMBER OF DAYS: " + std::to_string(listing.days) +
                         " " + "  TOTAL ELAPSED TIME: " +
                         FormatHoursMinutes64(listing.elapsed));
  TargetLine(target, "");
  PauseOnScreen(target, listing);
}

// One listing for one search string as the log is read, record by record:
// a visitor of the engine's scan loop (scan.h) on the calling thread.
struct StringListing {
  RunTarget& target;
  std::string_view search;
  DateRange range;
  LongSource source;
  Matcher one{};
  // A record too long to hold is searched as it goes by.
  MatchStream stream{};
  RecordPieces pieces{TakeMatchPiece, &stream};
  Listing listing{};
  std::string dateColumn = std::string(8, ' ');
  std::string line{};  // reused
  bool escaped = false;

  void Prepare(int, int) {
    BuildMatcher(std::vector<std::string>{std::string(search)}, one);
    StartMatchStream(stream, one);
  }
  const RecordPieces* Pieces(int) { return &pieces; }
  void StartChunk(int, int) {}
  // False when Esc ends the run: before the record is looked at, or at a
  // page prompt after its line.
  bool Record(int, int, const LogRecord& rec, std::int64_t at) {
    source.at = at;
    if (TargetPollKey(target) == KeyEsc) {
      escaped = true;
      return false;
    }
    bool found;
    if (stream.position != 0) {
      found = IsLongRecord(rec) ? MatchStreamMask(stream, rec.length) != 0
                                : MatchMask(one, rec.text) != 0;
      StartMatchStream(stream, one);
    } else {
      // The search fails far more often than the date test.
      found = MatchMask(one, rec.text) != 0;
    }
    if (!found || !InRange(rec, range)) return true;
    ListRecord(target, listing, rec, dateColumn, line, source);
    return !listing.ended;
  }
  void Take(int) {}
  void HereDone() {}
  bool KeepGoing() { return true; }  // Esc is looked for at every record
};

// One listing for one search string, read again from the opened log's
// start; false when Esc ended the run (before a record, or at a page
// prompt).
bool ListRecords(RunTarget& target, const DetailBounds& b,
                 std::string_view search, LogReader& log) {
  SendHeading(target, b, search);
  log.ReadAgain();
  StringListing l{target, search, b.range,
                  LongSource{log.FileDescriptor(), 0, log.LogLength()}};
  VisitChunks(log, ChunkReading{}, l);
  if (l.escaped || l.listing.ended) return false;
  SendTotals(target, l.listing);
  return !l.listing.ended;
}

// The lines of listing `which` from the store; false when Esc ended the run
// (before a line, or at a page prompt).
// Esc is looked for before each line, as the one-pass-per-string way looks
// for it before each record.
bool ListStored(RunTarget& target, MatchStore& store, int which,
                Listing& listing, LongSource source) {
  MatchCursor cursor(store);
  std::string dateColumn(8, ' ');
  std::string line;
  while (cursor.Next(std::uint32_t{1} << which)) {
    if (TargetPollKey(target) == KeyEsc) return false;
    source.at = cursor.where[0];
    ListRecord(target, listing, StoredRecord(cursor), dateColumn, line, source);
    if (listing.ended) return false;
  }
  return true;
}

// A reading thread's search for records too long to hold.
struct PassReader {
  MatchStream stream;
  RecordPieces pieces{TakeMatchPiece, &stream};
  PassReader() = default;
  PassReader(const PassReader&) = delete;
  PassReader& operator=(const PassReader&) = delete;
};

// What the one pass keeps of each chunk: for the screen the records found
// (listed later, with a pause after every page), for a printer the listing
// lines themselves, formatted by the worker that found them.
struct alignas(64) PassSlot {  // slots never share a cache line
  std::string matches;
  ChunkListings listings;
};

// The one pass as a visitor of the engine's scan loop (scan.h). A worker's
// chunk that grows too large to keep is given up and read again by the
// calling thread, which stores what it finds as it goes.
struct OnePass {
  RunTarget& target;
  const Matcher& set;
  DateRange range;
  bool formatted = false;  // printer lines made in the pass
  MatchStore matches{};
  PieceStore pieces{};
  std::vector<PassSlot> slots{};
  PassSlot here{};  // the calling thread's own reading
  std::vector<std::unique_ptr<PassReader>> readers{};  // the last: the caller
  bool escaped = false;
  static constexpr std::size_t kSlotBytes = std::size_t{512} << 10;

  std::size_t Kept(const PassSlot& slot) const {
    return formatted ? slot.listings.bytes : slot.matches.size();
  }
  void Store(PassSlot& slot) {
    if (formatted) {
      StorePieces(pieces, slot.listings);
    } else {
      StoreMatches(matches, slot.matches);
      slot.matches.clear();
    }
  }
  PassSlot& SlotOf(int slot) {
    return slot < 0 ? here : slots[static_cast<std::size_t>(slot)];
  }

  void Prepare(int workers, int slotCount);
  const RecordPieces* Pieces(int reader) {
    return &readers[static_cast<std::size_t>(reader)]->pieces;
  }
  void StartChunk(int reader, int slot);
  bool Record(int reader, int slot, const LogRecord& rec, std::int64_t at);
  void Take(int slot) { Store(slots[static_cast<std::size_t>(slot)]); }
  void HereDone() { Store(here); }
  bool KeepGoing() {
    if (!escaped && TargetPollKey(target) == KeyEsc) escaped = true;
    return !escaped;
  }
};

// A reader and a file a reading thread, the last for the calling thread: a
// large listing goes to the file as it is made.
void OnePass::Prepare(int workers, int slotCount) {
  slots = std::vector<PassSlot>(static_cast<std::size_t>(slotCount));
  pieces.threadFiles.resize(static_cast<std::size_t>(workers) + 1);
  for (int w = 0; w <= workers; ++w) {
    readers.push_back(std::make_unique<PassReader>());
    StartMatchStream(readers.back()->stream, set);
  }
  here.listings.spillTo = &pieces.threadFiles.back();
}

void OnePass::StartChunk(int reader, int slot) {
  PassSlot& out = slots[static_cast<std::size_t>(slot)];
  out.matches.clear();  // a chunk not taken leaves its results behind
  ClearPieces(out.listings);
  out.listings.spillTo = &pieces.threadFiles[static_cast<std::size_t>(reader)];
}

// One record read by `reader` (`at` is the offset of its item): kept when it
// is in the range and holds a search string.
bool OnePass::Record(int reader, int slot, const LogRecord& rec,
                     std::int64_t at) {
  PassReader& r = *readers[static_cast<std::size_t>(reader)];
  PassSlot& out = SlotOf(slot);
  std::uint32_t found = 0;
  if (InRange(rec, range)) {
    found = IsLongRecord(rec) ? MatchStreamMask(r.stream, rec.length)
                              : MatchMaskPadded(set, rec.text);
  }
  if (r.stream.position != 0) StartMatchStream(r.stream, set);
  if (found == 0) return true;
  if (formatted) {
    AddListed(out.listings, found, rec, at);
  } else {
    AddMatch(out.matches, found, rec, at);
  }
  if (Kept(out) < kSlotBytes) return true;
  if (slot >= 0) return false;
  Store(here);
  return true;
}

// The sink of a formatted listing: its bytes to the printer, a long
// command read again from the log.
struct PrinterListing {
  RunTarget* target;
  LongSource source;
};

void SendListingText(void* context, std::string_view bytes) {
  RunTarget& target = *static_cast<PrinterListing*>(context)->target;
  TargetPart(target, bytes);
}

void SendListingLong(void* context, const LongLine& line) {
  PrinterListing& p = *static_cast<PrinterListing*>(context);
  LongSource source = p.source;
  source.at = line.offset;
  SendLongText(*p.target, line.length, line.head, source);
}

// The listings after the pass: from the formatted pieces on a printer, from
// the records found on the screen. A stopped pass ends in the first
// listing, without its totals.
void SendPassListings(RunTarget& target, const DetailBounds& b, OnePass& pass,
                      const std::vector<std::string>& searches,
                      LongSource source, bool stopped) {
  for (std::size_t j = 0; j < searches.size(); ++j) {
    Listing listing;
    if (j > 0) SendHeading(target, b, searches[j]);
    bool whole;
    if (pass.formatted) {
      PrinterListing sink{&target, source};
      ListingFigures figures;
      if (!SendListing(pass.pieces, static_cast<int>(j),
                       ListingSink{SendListingText, SendListingLong, &sink},
                       figures))
        pass.pieces.lost = true;
      listing.days = figures.days;
      listing.elapsed = figures.elapsed;
      whole = true;
    } else {
      whole = ListStored(target, pass.matches, static_cast<int>(j), listing,
                         source);
    }
    if (!whole || stopped) return;
    SendTotals(target, listing);
    if (listing.ended) return;
  }
}

// Every listing from one pass over the log by `threads` workers: the
// records in range holding any search string are found first, then each
// listing is printed from them. The same lines, totals and pauses as one
// pass per string; Esc during the pass ends the run as it would have in the
// first listing, after the records read so far.
void ListInOnePass(RunTarget& target, const DetailBounds& b, LogReader& log,
                   const std::vector<std::string>& searches, int threads,
                   std::int64_t chunkBytes, OutputGuard& guard) {
  Matcher set;
  BuildMatcher(searches, set);
  SendHeading(target, b, searches[0]);
  OnePass pass{target, set, b.range};
  pass.formatted = !IsScreen(target.output);
  ChunkReading how;
  how.workers = threads;
  how.chunkBytes = chunkBytes;
  how.slotsPerWorker = 2;  // each may hold up to kSlotBytes
  const ScanStop run = VisitChunks(log, how, pass);
  SendPassListings(target, b, pass, searches,
                   LongSource{log.FileDescriptor(), 0, log.LogLength()},
                   run.stopped);
  if (pass.matches.lost || pass.pieces.lost) {
    guard.warnings.push_back(
        "DETAIL LISTINGS INCOMPLETE: NO ROOM FOR THEIR TEMPORARY FILE");
  }
}

// Every listing on the run's opened log; returns at the end of the run,
// however it ended.
void ListAll(RunTarget& target, const DetailBounds& b, RunContext& run) {
  LogReader& reader = run.log;
  if (target.scanThreads > 1 && reader.IsRegularFile()) {
    std::vector<std::string> searches;
    for (int k = 1; k <= kSearchStrings; ++k) {
      std::string_view search = Trimmed(target.cfg[SearchSlot(k)]);
      if (!search.empty()) searches.emplace_back(search);
    }
    if (searches.empty()) return;
    ListInOnePass(target, b, reader, searches, target.scanThreads,
                  target.scanChunkBytes > 0 ? target.scanChunkBytes
                                            : std::int64_t{4} << 20,
                  run.guard);
    return;
  }
  for (int k = 1; k <= kSearchStrings; ++k) {
    std::string_view search = Trimmed(target.cfg[SearchSlot(k)]);
    if (search.empty()) continue;
    if (!ListRecords(target, b, search, reader)) return;
  }
}

// Every listing after the destination was chosen, below the line that says
// they are being printed.
void RunListings(App& app, const DetailBounds& b, RunContext& run) {
  Screen& s = app.screen;
  if (!run.opened.ok()) {
    ShowRunFailure(s, run.opened);
    return;
  }
  ClearScreen(s);
  ConsolePrint(s, "PRINTING DETAIL...", true);
  PresentScreen(s);
  RunTarget target = TargetOf(app);
  ListAll(target, b, run);
}

// The log, the date range and the heading's dates of the settings: those
// of the usage report.
DetailBounds BoundsOf(const ReportSettings& settings) {
  DetailBounds b;
  b.logName = settings.logName;
  b.startText = settings.startText;
  b.endText = settings.endText;
  b.range = MakeDateRange(settings.startDay, settings.endDay);
  return b;
}

void Listings(App& app, RunFrame& frame) {
  if (frame.run.opened.kind == Failure::Dates) {
    ShowRunFailure(app.screen, frame.run.opened);
    return;
  }
  RunListings(app, BoundsOf(frame.run.settings), frame.run);
  // A signal or a lost terminal cut the listings short: none is printed.
  frame.dropped = ProgramEnding(app.screen);
}

}  // namespace

void DetailRun(App& app) {
  RunToDestination(app, [&app](RunFrame& frame) { Listings(app, frame); });
}

void DetailWithoutScreen(RunTarget& target, RunContext& run,
                         const std::string& device) {
  OpenRunOutput(target, run, device);
  ListAll(target, BoundsOf(run.settings), run);
  FinishRunOutput(target, run);
}

}  // namespace tmx
