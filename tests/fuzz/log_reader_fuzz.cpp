// The log reader on any bytes, with any buffer and read sizes and record
// cap, from memory or from a file, records and whole lines mixed: every
// record must be the one the reading rule cuts at that place (a record as
// long as the buffer only its head and its length), the byte count
// of rawLength + 2 may lag the bytes consumed only by what the rule skips,
// and LogAtEnd must come exactly at the end of the data.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "logdata/log_reader.h"

using namespace tmx;
using tmx::fuzz::Require;

namespace {

// One item as the rule cuts it, and where the next one starts.
struct Item {
  std::string text;
  std::int64_t rawLength = 0;
  std::int64_t length = 0;  // the normalised length
  // A record as long as the buffer may go by in pieces: its text is then
  // only this head (when the buffer had grown for a line, it may be whole).
  std::string head;
  bool mayBeHead = false;
  std::size_t next = 0;
  std::int64_t skipped = 0;  // bytes the rule consumes outside rawLength + 2
};

std::string Normalise(std::string_view raw, std::size_t cap) {
  std::string t(raw.substr(0, cap));
  for (char& c : t) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  while (!t.empty() && (t.back() == ' ' || t.back() == '\0')) t.pop_back();
  return t;
}

// The line end or comma at p, if any, is consumed.
std::size_t AfterEnd(std::string_view d, std::size_t p, bool comma) {
  if (p >= d.size()) return p;
  if (comma && d[p] == ',') return p + 1;
  if (d[p] == '\n') return p + 1;
  if (d[p] == '\r') return p + 1 < d.size() && d[p + 1] == '\n' ? p + 2 : p + 1;
  return p;
}

// A record of at least a buffer's length goes by in pieces: the reader then
// keeps only its head. The cap is for lines only.
Item RecordAt(std::string_view d, std::size_t p, std::size_t cap,
              std::size_t buffer) {
  Item it;
  const std::size_t from = p;
  while (p < d.size() && d[p] == ' ') ++p;
  if (p == d.size()) {
    it.next = p;
    it.skipped = static_cast<std::int64_t>(p - from);
    return it;
  }
  std::size_t start;
  std::size_t stop;
  if (d[p] == '"') {
    start = p + 1;
    stop = std::min(d.find('"', start), d.size());
    p = std::min(stop + 1, d.size());
    while (p < d.size() && d[p] == ' ') ++p;
  } else {
    start = p;
    stop = std::min(d.find_first_of(",\r\n", start), d.size());
    p = stop;
  }
  it.next = AfterEnd(d, p, true);
  it.rawLength = static_cast<std::int64_t>(stop - start);
  (void)cap;
  it.text = Normalise(d.substr(start, stop - start), std::string_view::npos);
  it.length = static_cast<std::int64_t>(it.text.size());
  it.mayBeHead = stop - start >= buffer;
  it.head = it.text.substr(0, std::min(it.text.size(), kLongRecordHead));
  it.skipped = static_cast<std::int64_t>(it.next - from) - it.rawLength - 2;
  return it;
}

Item LineAt(std::string_view d, std::size_t p, std::size_t cap) {
  Item it;
  std::size_t stop = std::min(d.find_first_of("\r\n", p), d.size());
  it.next = AfterEnd(d, stop, false);
  it.text = Normalise(d.substr(p, stop - p), cap);
  it.rawLength = static_cast<std::int64_t>(stop - p);
  it.skipped = static_cast<std::int64_t>(it.next - p) - it.rawLength - 2;
  return it;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  fuzz::FuzzInput in(data, size);
  LogReaderOptions options;
  options.bufferBytes = 1 + in.Below(300);
  options.readBytes = in.Below(40);
  options.maxRecordBytes = 1 + in.Below(200);
  const std::size_t steps[] = {0, 16, 32, 64};  // 0: the widest
  options.blockStep = steps[in.Below(4)];
  const unsigned mode = in.Byte();  // bit 0: from a file; bits 1-2: lines
  const std::uint8_t pattern = in.Byte();  // which reads are whole lines
  const std::string bytes = in.Rest();
  const std::string_view d =
      std::string_view(bytes).substr(0, bytes.find('\x1A'));

  fuzz::ScratchDir dir;
  LogReader reader;
  if (mode & 1) {
    fuzz::WriteWholeFile("FUZZ.LOG", bytes);
    reader.OpenLog("FUZZ.LOG", options);
  } else {
    reader.OpenLogFromMemory(bytes, options);
  }
  Require(reader.LogLength() == static_cast<std::int64_t>(bytes.size()),
          "LogLength");

  std::size_t pos = 0;
  std::int64_t counted = 0;  // the callers' sum of rawLength + 2
  std::int64_t allowed = 0;  // what the rule consumes beyond that
  std::string date;
  const unsigned linesMode = (mode >> 1) & 3;
  for (std::size_t n = 0;; ++n) {
    Require(reader.LogAtEnd() == (pos == d.size()),
            "LogAtEnd is " + std::to_string(reader.LogAtEnd()) + " at byte " +
                std::to_string(pos) + " of " + std::to_string(d.size()));
    if (reader.LogAtEnd()) break;
    Require(n <= d.size(), "more items than bytes");
    const bool line =
        linesMode == 1 || (linesMode == 2 && (pattern >> (n % 8) & 1));
    const LogRecord got = line ? reader.ReadLogLine() : reader.ReadLogRecord();
    const Item want =
        line ? LineAt(d, pos, options.maxRecordBytes)
             : RecordAt(d, pos, options.maxRecordBytes, options.bufferBytes);
    const std::string where = std::string(line ? "line" : "record") + " " +
                              std::to_string(n) + " at byte " +
                              std::to_string(pos) + " (buffer " +
                              std::to_string(options.bufferBytes) + ", reads " +
                              std::to_string(options.readBytes) + ", cap " +
                              std::to_string(options.maxRecordBytes) + ")";
    Require(got.text == want.text || (want.mayBeHead && got.text == want.head),
            where + ": text '" + std::string(got.text) + "', the rule gives '" +
                want.text + "'");
    Require(got.rawLength == want.rawLength,
            where + ": rawLength " + std::to_string(got.rawLength) +
                ", the rule gives " + std::to_string(want.rawLength));
    if (!line) {
      Require(got.length == want.length,
              where + ": length " + std::to_string(got.length) +
                  ", the rule gives " + std::to_string(want.length));
    }
    if (want.text.size() > 5) date = want.text.substr(0, 6);
    Require(got.dateText == date, where + ": dateText");
    pos = want.next;
    counted += got.rawLength + 2;
    allowed += std::max<std::int64_t>(want.skipped, 0);
    Require(
        static_cast<std::int64_t>(pos) - counted <= allowed,
        where + ": the byte count runs behind by more than the skipped bytes");
  }
  // Past the end every read is an empty record and the end stays.
  const LogRecord extra = reader.ReadLogRecord();
  Require(extra.text.empty() && extra.rawLength == 0 && reader.LogAtEnd(),
          "a read after the end");
  reader.CloseLog();
  Require(reader.LogAtEnd() && reader.LogLength() == 0, "CloseLog");
  return 0;
}
