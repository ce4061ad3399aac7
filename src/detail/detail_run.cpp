#include "detail/detail_run.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/report_settings.h"
#include "app/run_frame.h"
#include "detail/detail_report.h"
#include "detail/listing_pieces.h"
#include "detail/match_store.h"
#include "engine/match_stream.h"
#include "engine/matcher.h"
#include "logdata/date_time.h"
#include "logdata/log_chunks.h"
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

void PauseOnScreen(App& app, Listing& listing) {
  if (!IsScreen(app.output)) return;
  if (AnyKeyPrompt(app.screen, 25, 1) == KeyEsc) listing.ended = true;
  ClearScreen(app.screen);
  listing.pageLines = 0;
}

void SendHeading(App& app, const DetailBounds& b, std::string_view search) {
  Screen& s = app.screen;
  ReportOutput& out = app.output;
  SendLine(s, out, "Looking for: " + std::string(search));
  SendLine(s, out, "   LOG FILE: " + b.logName);
  SendLine(s, out, " START DATE: " + FormatYmdAsMdy(b.startText));
  SendLine(s, out, "   END DATE: " + FormatYmdAsMdy(b.endText));
  SendLine(s, out, "");
  SendLine(s, out, "  DATE    TIME   ELAPSED   COMMAND LINE");
  SendLine(s, out, "--------  -----  --------  ------------------------");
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
  App* app;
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
    SendPart(p.app->screen, p.app->output,
             piece.substr(static_cast<std::size_t>(from - p.position),
                          static_cast<std::size_t>(to - from)));
  }
  p.position += static_cast<std::int64_t>(piece.size());
}

// The command line of a record too long to hold (its normalised length and
// its command's first characters), read again from the log and sent in
// pieces; only those first characters when the log cannot be read again.
void SendLongText(App& app, std::int64_t length, std::string_view head,
                  const LongSource& source) {
  CommandPrinter printer{&app, 0, length, false};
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
  if (!printer.any) SendPart(app.screen, app.output, head);
}

void SendLongCommand(App& app, const LogRecord& rec, const LongSource& source) {
  SendLongText(app, rec.length, CommandText(rec), source);
}

// One listed record: its line, the day count, the elapsed total and the
// pause after every page on the screen. `dateColumn` and `line` are reused.
void ListRecord(App& app, Listing& listing, const LogRecord& rec,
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
    SendPart(app.screen, app.output, line);
    SendLongCommand(app, rec, source);
    SendLine(app.screen, app.output, "");
  } else {
    FormatRecord(rec, dateColumn, line);
    SendLine(app.screen, app.output, line);
  }
  if (++listing.pageLines >= kPageLines) PauseOnScreen(app, listing);
}

void SendTotals(App& app, Listing& listing) {
  Screen& s = app.screen;
  SendLine(s, app.output, "");
  SendLine(
      s, app.output,
      "TOTAL NUMBER OF DAYS: " + std::to_string(listing.days) + " " +
          "  TOTAL ELAPSED TIME: " + FormatHoursMinutes64(listing.elapsed));
  SendLine(s, app.output, "");
  PauseOnScreen(app, listing);
}

// One listing for one search string; false when Esc ended the run (before a
// record, or at a page prompt).
bool ListRecords(App& app, const DetailBounds& b, std::string_view search,
                 LogReader& reader) {
  Screen& s = app.screen;
  Listing listing;
  SendHeading(app, b, search);
  reader.OpenLog(b.logName);
  std::string dateColumn(8, ' ');
  std::string line;
  // A record too long to hold is searched as it goes by.
  Matcher one;
  BuildMatcher(std::vector<std::string>{std::string(search)}, one);
  MatchStream stream;
  StartMatchStream(stream, one);
  RecordPieces pieces{TakeMatchPiece, &stream};
  LongSource source{reader.IsRegularFile() ? reader.FileDescriptor() : -1, 0,
                    reader.LogLength()};
  while (!reader.LogAtEnd()) {
    source.at = reader.LogOffset();
    const LogRecord rec = reader.ReadLogRecord(&pieces);
    if (PollKey(s) == KeyEsc) {
      reader.CloseLog();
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
    if (!found || !InRange(rec, b.range)) continue;
    ListRecord(app, listing, rec, dateColumn, line, source);
    if (listing.ended) {
      reader.CloseLog();
      return false;
    }
  }
  SendTotals(app, listing);
  reader.CloseLog();
  return !listing.ended;
}

// The lines of listing `which` from the store; false when Esc ended the run
// (before a line, or at a page prompt).
// Esc is looked for before each line, as the one-pass-per-string way looks
// for it before each record.
bool ListStored(App& app, MatchStore& store, int which, Listing& listing,
                LongSource source) {
  MatchCursor cursor(store);
  std::string dateColumn(8, ' ');
  std::string line;
  while (cursor.Next(std::uint32_t{1} << which)) {
    if (PollKey(app.screen) == KeyEsc) return false;
    source.at = cursor.where[0];
    ListRecord(app, listing, StoredRecord(cursor), dateColumn, line, source);
    if (listing.ended) return false;
  }
  return true;
}

// A reader of the one pass, with the search for records too long to hold.
struct PassReader {
  LogReader reader;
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

struct OnePass {
  const Matcher* set = nullptr;
  DateRange range;
  bool formatted = false;  // printer lines made in the pass
  MatchStore matches;
  PieceStore pieces;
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
};

// One record of the pass, read by `r` into `slot` (`at` is the offset of its
// item): kept when it is in the range and holds a search string.
void PassRecord(const OnePass& pass, PassReader& r, PassSlot& slot,
                const LogRecord& rec, std::int64_t at) {
  std::uint32_t found = 0;
  if (InRange(rec, pass.range)) {
    found = IsLongRecord(rec) ? MatchStreamMask(r.stream, rec.length)
                              : MatchMaskPadded(*pass.set, rec.text);
  }
  if (r.stream.position != 0) StartMatchStream(r.stream, *pass.set);
  if (found == 0) return;
  if (pass.formatted) {
    AddListed(slot.listings, found, rec, at);
  } else {
    AddMatch(slot.matches, found, rec, at);
  }
}

// Reads from start until the chunk's end into `slot`; false from `goOn`
// (asked every 256 records) gives up.
template <typename GoOn>
ChunkEnd ReadPassChunk(OnePass& pass, PassReader& r, const LogReader& log,
                       const ChunkSpan& span, std::int64_t start,
                       std::size_t bufferBytes, PassSlot& slot, GoOn&& goOn) {
  LogReader& reader = r.reader;
  LogReaderOptions options;
  options.bufferBytes = bufferBytes;
  reader.OpenLogRange(log.FileDescriptor(), start, log.LogLength(), span.end,
                      options);
  ChunkEnd end;
  unsigned counter = 0;
  while (!ChunkReadDone(reader, span.end)) {
    if ((++counter & 255) == 0 && !goOn()) {
      end.given = true;
      break;
    }
    const std::int64_t at = reader.LogOffset();
    PassRecord(pass, r, slot, reader.ReadLogRecord(&r.pieces), at);
  }
  end.stop = reader.LogOffset();
  end.atEnd = reader.LogAtEnd();
  reader.CloseLog();
  return end;
}

// The sink of a formatted listing: its bytes to the printer, a long
// command read again from the log.
struct PrinterListing {
  App* app;
  LongSource source;
};

void SendListingText(void* context, std::string_view bytes) {
  App& app = *static_cast<PrinterListing*>(context)->app;
  SendPart(app.screen, app.output, bytes);
}

void SendListingLong(void* context, const LongLine& line) {
  PrinterListing& p = *static_cast<PrinterListing*>(context);
  LongSource source = p.source;
  source.at = line.offset;
  SendLongText(*p.app, line.length, line.head, source);
}

// The listings after the pass: from the formatted pieces on a printer, from
// the records found on the screen. A stopped pass ends in the first
// listing, without its totals.
void SendPassListings(App& app, const DetailBounds& b, OnePass& pass,
                      const std::vector<std::string>& searches,
                      LongSource source, bool stopped) {
  for (std::size_t j = 0; j < searches.size(); ++j) {
    Listing listing;
    if (j > 0) SendHeading(app, b, searches[j]);
    bool whole;
    if (pass.formatted) {
      PrinterListing sink{&app, source};
      ListingFigures figures;
      if (!SendListing(pass.pieces, static_cast<int>(j),
                       ListingSink{SendListingText, SendListingLong, &sink},
                       figures))
        pass.pieces.lost = true;
      listing.days = figures.days;
      listing.elapsed = figures.elapsed;
      whole = true;
    } else {
      whole = ListStored(app, pass.matches, static_cast<int>(j), listing,
                         source);
    }
    if (!whole || stopped) return;
    SendTotals(app, listing);
    if (listing.ended) return;
  }
}

// A reader a worker, the last for the calling thread.
std::vector<std::unique_ptr<PassReader>> PassReaders(int threads,
                                                     const Matcher& set) {
  std::vector<std::unique_ptr<PassReader>> readers;
  for (int w = 0; w <= threads; ++w) {
    readers.push_back(std::make_unique<PassReader>());
    StartMatchStream(readers.back()->stream, set);
  }
  return readers;
}

// Every listing from one pass over the log by `threads` workers: the
// records in range holding any search string are found first, then each
// listing is printed from them. The same lines, totals and pauses as one
// pass per string; Esc during the pass ends the run as it would have in the
// first listing, after the records read so far.
void ListInOnePass(App& app, const DetailBounds& b, const LogReader& log,
                   const std::vector<std::string>& searches, int threads,
                   std::int64_t chunkBytes, OutputGuard& guard) {
  Matcher set;
  BuildMatcher(searches, set);
  SendHeading(app, b, searches[0]);
  OnePass pass;
  pass.set = &set;
  pass.range = b.range;
  pass.formatted = !IsScreen(app.output);
  ChunkJobs jobs;
  jobs.workers = threads;
  jobs.slotsPerWorker = 2;  // each may hold up to kSlotBytes
  std::vector<PassSlot> slots(static_cast<std::size_t>(ChunkSlots(jobs)));
  // A file a reading thread, the last for the calling thread: a large
  // listing goes there as it is made.
  pass.pieces.threadFiles.resize(static_cast<std::size_t>(threads) + 1);
  const auto readers = PassReaders(threads, set);
  const std::size_t bufferBytes = static_cast<std::size_t>(
      std::clamp<std::int64_t>(chunkBytes, 64 * 1024, std::int64_t{1} << 20));
  jobs.fd = log.FileDescriptor();
  jobs.length = log.LogLength();
  jobs.chunkBytes = chunkBytes;
  jobs.read = [&](int worker, int slot, const ChunkSpan& span,
                  std::int64_t start, const std::atomic<bool>& stop) {
    PassSlot& out = slots[static_cast<std::size_t>(slot)];
    out.matches.clear();  // a chunk not taken leaves its results behind
    ClearPieces(out.listings);
    out.listings.spillTo =
        &pass.pieces.threadFiles[static_cast<std::size_t>(worker)];
    return ReadPassChunk(pass, *readers[static_cast<std::size_t>(worker)], log,
                         span, start, bufferBytes, out, [&] {
                           return !stop.load(std::memory_order_relaxed) &&
                                  pass.Kept(out) < OnePass::kSlotBytes;
                         });
  };
  jobs.take = [&](int slot) { pass.Store(slots[static_cast<std::size_t>(slot)]); };
  bool escaped = false;
  jobs.keepGoing = [&] {
    if (!escaped && PollKey(app.screen) == KeyEsc) escaped = true;
    return !escaped;
  };
  PassSlot here;
  here.listings.spillTo = &pass.pieces.threadFiles.back();
  jobs.readHere = [&](const ChunkSpan& span, std::int64_t start) {
    ChunkEnd end = ReadPassChunk(pass, *readers.back(), log, span, start,
                                 bufferBytes, here, [&] {
                                   pass.Store(here);
                                   return jobs.keepGoing();
                                 });
    pass.Store(here);
    return end;
  };
  const ChunkRunEnd run = RunChunkJobs(jobs);
  SendPassListings(app, b, pass, searches,
                   LongSource{jobs.fd, 0, jobs.length}, run.stopped);
  if (pass.matches.lost || pass.pieces.lost) {
    guard.warnings.push_back(
        "DETAIL LISTINGS INCOMPLETE: NO ROOM FOR THEIR TEMPORARY FILE");
  }
}

// Every listing after the destination was chosen; returns at the end of the
// run, however it ended.
void RunListings(App& app, const DetailBounds& b, RunContext& run) {
  Screen& s = app.screen;
  if (!run.opened.ok()) {
    ShowRunFailure(s, run.opened);
    return;
  }
  LogReader& reader = run.log;
  ClearScreen(s);
  ConsolePrint(s, "PRINTING DETAIL...", true);
  PresentScreen(s);
  if (app.scanThreads > 1 && reader.IsRegularFile()) {
    std::vector<std::string> searches;
    for (int k = 1; k <= kSearchStrings; ++k) {
      std::string_view search = Trimmed(app.cfg[SearchSlot(k)]);
      if (!search.empty()) searches.emplace_back(search);
    }
    if (searches.empty()) return;
    ListInOnePass(
        app, b, reader, searches, app.scanThreads,
        app.scanChunkBytes > 0 ? app.scanChunkBytes : std::int64_t{4} << 20,
        run.guard);
    return;
  }
  reader.CloseLog();
  for (int k = 1; k <= kSearchStrings; ++k) {
    std::string_view search = Trimmed(app.cfg[SearchSlot(k)]);
    if (search.empty()) continue;
    if (!ListRecords(app, b, search, reader)) return;
  }
}

void Listings(App& app, RunFrame& frame) {
  // The log and the date range are those of the usage report.
  const ReportSettings& settings = frame.run.settings;
  if (frame.run.opened.kind == Failure::Dates) {
    ShowRunFailure(app.screen, frame.run.opened);
    return;
  }
  DetailBounds b;
  b.logName = settings.logName;
  b.startText = settings.startText;
  b.endText = settings.endText;
  b.range = MakeDateRange(settings.startDay, settings.endDay);
  RunListings(app, b, frame.run);
  // A signal or a lost terminal cut the listings short: none is printed.
  frame.dropped = ProgramEnding(app.screen);
}

}  // namespace

void DetailRun(App& app) {
  RunToDestination(app, [&app](RunFrame& frame) { Listings(app, frame); });
}

void DetailRunOn(App& app, RunContext& run, const std::string& device) {
  RunOnDevice(app, run, device,
              [&app](RunFrame& frame) { Listings(app, frame); });
}

}  // namespace tmx
