#include "logdata/log_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "logdata/date_time.h"
#include "support/test_support.h"

namespace tmx {
namespace {

using namespace std::string_literals;
using Got = std::pair<std::string, std::int64_t>;  // text, rawLength

// Reads until LogAtEnd; fails instead of hanging when the reader stalls.
std::vector<Got> ReadAll(LogReader& reader, bool lines = false,
                         std::size_t limit = 1 << 20) {
  std::vector<Got> out;
  while (!reader.LogAtEnd()) {
    if (out.size() > limit) {
      ADD_FAILURE() << "reader does not reach its end";
      break;
    }
    LogRecord r = lines ? reader.ReadLogLine() : reader.ReadLogRecord();
    // Every record may be read this far past its end (the sanitizer build
    // checks it), the held copy of a record split by the buffer included.
    volatile char last = r.text.data()[r.text.size() + kRecordPadding - 1];
    (void)last;
    out.emplace_back(std::string(r.text), r.rawLength);
  }
  return out;
}

std::vector<Got> ReadBytes(const std::string& bytes,
                           std::size_t buffer = 1 << 20, bool lines = false,
                           std::size_t readBytes = 0, std::size_t step = 0) {
  LogReader reader;
  LogReaderOptions options;
  options.bufferBytes = buffer;
  options.readBytes = readBytes;
  options.blockStep = step;
  reader.OpenLogFromMemory(bytes, options);
  return ReadAll(reader, lines, bytes.size() + 1);
}

struct CutCase {
  std::string input;
  std::vector<Got> records;
};

const std::vector<CutCase>& CutCases() {
  static const std::vector<CutCase> cases = {
      {"9103150812000145  WP REPORT.DOC\r\n",
       {{"9103150812000145  WP REPORT.DOC", 31}}},
      {"9103150812000145  copy a,b\r\n",
       {{"9103150812000145  COPY A", 24}, {"B", 1}}},
      {"   9103150812000145  copy a,b\r\n",
       {{"9103150812000145  COPY A", 24}, {"B", 1}}},
      {"a\rb\nc\r\nd", {{"A", 1}, {"B", 1}, {"C", 1}, {"D", 1}}},
      {"a\r\n\r\nb\n", {{"A", 1}, {"", 0}, {"B", 1}}},
      {"a\n\rb", {{"A", 1}, {"", 0}, {"B", 1}}},
      {"a,,b", {{"A", 1}, {"", 0}, {"B", 1}}},
      {"a , b", {{"A", 2}, {"B", 1}}},
      {"\"x,y\r\nz\"  ,w\r\n", {{"X,Y\r\nZ", 6}, {"W", 1}}},
      {"\"ab\"cd\r\n", {{"AB", 2}, {"CD", 2}}},
      {"\"ab\"  \r\nc", {{"AB", 2}, {"C", 1}}},
      {"\"\"\r\n", {{"", 0}}},
      {"\"ab \0\"\r\nc,\"d\"\re"s, {{"AB", 4}, {"C", 1}, {"D", 1}, {"E", 1}}},
      {"\"a\" \"b\"  x\n\"c\"\n\n",
       {{"A", 1}, {"B", 1}, {"X", 1}, {"C", 1}, {"", 0}}},
      {"\"never closes, at all\r\n", {{"NEVER CLOSES, AT ALL\r\n", 22}}},
      {"abc  \0\0 \r\n"s, {{"ABC", 8}}},
      {"a\0b \r\n"s, {{"A\0B"s, 4}}},
      {"\x84\x82z{}\r\n", {{"\x84\x82Z{}", 5}}},
      {"abc\x1a"
       "def\r\n",
       {{"ABC", 3}}},
      {"abc\r\n\x1a", {{"ABC", 3}}},
      {"\"ab\x1a\"\r\n", {{"AB", 2}}},
      {"\x1a", {}},
      {"", {}},
      {"   ", {{"", 0}}},
      {"x\r\n   ", {{"X", 1}, {"", 0}}},
      {"xy\r\nzz\r", {{"XY", 2}, {"ZZ", 2}}},
  };
  return cases;
}

TEST(LogReader, CutsItemsAtCommasAndLineEnds) {
  for (const auto& c : CutCases()) {
    EXPECT_EQ(ReadBytes(c.input), c.records) << c.input;
    for (std::size_t step : {16, 32, 64}) {
      EXPECT_EQ(ReadBytes(c.input, 1 << 20, false, 0, step), c.records)
          << step << "-byte steps: " << c.input;
    }
  }
}

// Whatever the buffer size or the size of each read, the records are the
// same: items that span the end of the buffer, a CR LF split by it, and
// blanks or quotes at its edge.
TEST(LogReader, BufferSizeNeverChangesTheRecords) {
  for (const auto& c : CutCases()) {
    for (std::size_t size = 1; size <= 12; ++size) {
      EXPECT_EQ(ReadBytes(c.input, size), c.records)
          << "buffer " << size << ": " << c.input;
      EXPECT_EQ(ReadBytes(c.input, 1 << 20, false, size), c.records)
          << "reads of " << size << ": " << c.input;
    }
  }
  std::string log;
  for (int i = 0; i < 200; ++i) {
    log += "9103150812000145  wp report" + std::to_string(i) + ".doc, \"q" +
           std::to_string(i * 7) + "\"  \r\n" + std::string(i % 5, ' ') +
           "9103150800\n\r";
  }
  const std::vector<Got> whole = ReadBytes(log);
  ASSERT_EQ(whole.size(), 800u);
  for (std::size_t size : {1, 2, 3, 5, 16, 17, 31, 64, 100, 4096}) {
    EXPECT_EQ(ReadBytes(log, size), whole) << "buffer " << size;
  }
}

// Line ends and commas at every offset of the reader's 64-byte scan blocks
// and of its reads, a CR LF split between two of them included.
TEST(LogReader, LineEndsAtEveryOffset) {
  for (std::size_t pad = 1; pad < 140; ++pad) {
    const std::string x(pad, 'x');
    const std::string input = x + "\r\n" + x + "\r" + x + "\n" + x + ",y\r\r\n";
    const std::string up(pad, 'X');
    const std::vector<Got> records = {{up, pad}, {up, pad}, {up, pad},
                                      {up, pad}, {"Y", 1},  {"", 0}};
    const std::vector<Got> lines = {
        {up, pad}, {up, pad}, {up, pad}, {up + ",Y", pad + 2}, {"", 0}};
    for (std::size_t size : {1, 63, 64, 65, 1 << 20}) {
      ASSERT_EQ(ReadBytes(input, size), records)
          << "pad " << pad << ", buffer " << size;
      ASSERT_EQ(ReadBytes(input, size, true), lines)
          << "pad " << pad << ", buffer " << size;
      ASSERT_EQ(ReadBytes(input, 1 << 20, false, size), records)
          << "pad " << pad << ", reads of " << size;
      for (std::size_t step : {16, 32, 64}) {
        ASSERT_EQ(ReadBytes(input, size, false, 0, step), records)
            << "pad " << pad << ", buffer " << size << ", " << step
            << "-byte steps";
      }
    }
  }
}

// A quoted item's closing quote at every distance from its opening one,
// near and past the 32 bytes looked at first, then a comma, a line end, a
// lone CR, blanks and another item, or the end of the data without a line
// end: every buffer and read size gives the records the rule cuts.
TEST(LogReader, QuotedItemsOfEveryLength) {
  const std::vector<std::pair<std::string, std::vector<Got>>> afters = {
      {",b\r\n", {{"B", 1}}},  {"\r\nb\n", {{"B", 1}}},
      {"\rb", {{"B", 1}}},      {"  b,", {{"B", 1}}},
      {"", {}},                {" \0\r\n\"\"x"s, {{"", 1}, {"", 0}, {"X", 1}}},
  };
  for (std::size_t len = 0; len < 80; ++len) {
    std::string inside(len, 'q');
    if (len > 2) inside[len / 2] = '\0';
    if (len > 5) inside[len - 3] = ',';
    std::string up = inside;
    for (char& c : up) c = c == 'q' ? 'Q' : c;
    for (const auto& [after, rest] : afters) {
      const std::string input = "\"" + inside + "\"" + after;
      std::vector<Got> want = {{up, static_cast<std::int64_t>(len)}};
      want.insert(want.end(), rest.begin(), rest.end());
      for (std::size_t size : {1, 7, 33, 64, 1 << 20}) {
        ASSERT_EQ(ReadBytes(input, size), want)
            << "length " << len << ", buffer " << size << ": " << input;
        ASSERT_EQ(ReadBytes(input, 1 << 20, false, size % 64), want)
            << "length " << len << ", reads of " << size % 64;
      }
    }
  }
}

TEST(LogReader, SplitsRecordsIntoFields) {
  struct Case {
    std::string line;
    RecordKind kind;
    std::string date, time, elapsed;
    std::int32_t seconds;
    std::string command;
  };
  const std::vector<Case> cases = {
      {"9103150812000145  WP REPORT.DOC", RecordKind::Run, "910315", "0812",
       "000145", 105, "WP REPORT.DOC"},
      {"9103150800", RecordKind::SwitchOn, "910315", "0800", "", 0, ""},
      {"91031508000001", RecordKind::Run, "910315", "0800", "0001", 60, ""},
      {"260315081200014", RecordKind::Run, "260315", "0812", "00014", 60 + 14,
       ""},
      {"9103150812000145XY", RecordKind::Run, "910315", "0812", "000145", 105,
       ""},
      {"910315081", RecordKind::Short, "910315", "081", "", 0, ""},
  };
  for (const auto& c : cases) {
    LogReader reader;
    reader.OpenLogFromMemory(c.line + "\r\n");
    LogRecord r = reader.ReadLogRecord();
    EXPECT_EQ(KindOf(r), c.kind) << c.line;
    EXPECT_EQ(r.dateText, c.date) << c.line;
    EXPECT_EQ(TimeText(r), c.time) << c.line;
    EXPECT_EQ(ElapsedText(r), c.elapsed) << c.line;
    EXPECT_EQ(ElapsedSeconds(r), c.seconds) << c.line;
    EXPECT_EQ(CommandText(r), c.command) << c.line;
    EXPECT_TRUE(reader.LogAtEnd()) << c.line;
  }
}

TEST(LogReader, ShortRecordsKeepTheLastDateText) {
  LogReader reader;
  reader.OpenLogFromMemory("ab\r\n9103150800\r\nb\r\n12345\r\n920101\r\nx\r\n");
  const std::vector<std::string> dates = {"",       "910315", "910315",
                                          "910315", "920101", "920101"};
  for (const auto& expected : dates) {
    LogRecord r = reader.ReadLogRecord();
    EXPECT_EQ(r.dateText, expected) << r.text;
  }
  EXPECT_TRUE(reader.LogAtEnd());
}

TEST(LogReader, InRangeOrdersDatesAcrossTheCentury) {
  struct Case {
    std::string first, last;  // as typed, MM-DD-YY
    std::string record;
    bool in;
  };
  const std::vector<Case> cases = {
      {"03-01-91", "03-31-91", "9103010800", true},
      {"03-01-91", "03-31-91", "9103312359000100  X", true},
      {"03-01-91", "03-31-91", "9102280800", false},
      {"03-01-91", "03-31-91", "9104010800", false},
      {"12-01-99", "01-31-00", "9912310800", true},
      {"12-01-99", "01-31-00", "0001010800", true},
      {"12-01-99", "01-31-00", "0002010800", false},
      {"12-01-99", "01-31-00", "9911300800", false},
      {"03-01-26", "03-31-26", "2603150812000145  WP", true},
      {"03-01-26", "03-31-26", "9603150812000145  WP", false},
      {"03-01-26", "03-31-26", "2604010800", false},
      {"01-01-80", "12-31-79", "7912310800", true},
      {"03-01-91", "03-31-91", "910315080", false},   // shorter than 10
      {"03-01-91", "03-31-91", "91A3150800", false},  // damaged date
      {"03-01-91", "03-31-91", "   910315080",
       false},  // blanks skipped: 9 left
      {"  -  -  ", "03-31-91", "8001010800",
       true},  // no first year: from the start
      {"03-01-  ", "03-31-91", "9103310800", true},
      {"03-01-91", "12-31-  ", "9103150800", false},  // no last year: nothing
      {"  -  -  ", "  -  -  ", "9103150800", false},
      {"04-01-91", "03-01-91", "9103150800", false},
  };
  for (const auto& c : cases) {
    LogReader reader;
    reader.OpenLogFromMemory(c.record);
    LogRecord r = reader.ReadLogRecord();
    DateRange range =
        MakeDateRange(ParseMdyToYmd(c.first), ParseMdyToYmd(c.last));
    EXPECT_EQ(InRange(r, range), c.in)
        << c.first << ".." << c.last << " " << c.record;
  }
}

// The two-word reading of the digits gives what the general functions
// give, and declines every record it cannot read exactly: a non-digit (or
// a byte a digit's bits away from one) anywhere in the first 16 characters,
// or a record shorter than 16.
TEST(LogReader, RunDigitsAgreeWithTheGeneralWay) {
  RunDigits d;
  LogRecord r;
  r.text = "9103150812000145  WP";
  ASSERT_TRUE(ReadRunDigits(r, d));
  EXPECT_EQ(d.date, 910315);
  EXPECT_EQ(d.elapsed, 105);
  r.text = "0001010000235959";
  ASSERT_TRUE(ReadRunDigits(r, d));
  EXPECT_EQ(d.date, 1000101);
  EXPECT_EQ(d.elapsed, 86399);

  const std::string alphabet =
      "0123456789012345678901234567890 :/\x00\x3a\xb0\x20\x39\x40"s;
  std::mt19937 rng(11);
  const DateRange ranges[] = {MakeDateRange(910101, 991231),
                              MakeDateRange(991201, 1000131),
                              MakeDateRange(800101, 1791231)};
  for (int n = 0; n < 20000; ++n) {
    std::string text(14 + rng() % 6, '0');
    for (char& c : text) {
      c = rng() % 4 ? static_cast<char>('0' + rng() % 10)
                    : alphabet[rng() % alphabet.size()];
    }
    std::string padded = text + std::string(kRecordPadding, '\0');
    r.text = std::string_view(padded.data(), text.size());
    r.dateText = r.text.substr(0, 6);
    bool digits = text.size() >= 16;
    for (size_t i = 0; i < 16 && i < text.size(); ++i) {
      digits &= text[i] >= '0' && text[i] <= '9';
    }
    ASSERT_EQ(ReadRunDigits(r, d), digits) << text;
    if (!digits) continue;
    EXPECT_EQ(d.elapsed, ElapsedSeconds(r)) << text;
    EXPECT_EQ(d.date, YmdToDateNumber(r.dateText)) << text;
    for (const DateRange& range : ranges) {
      EXPECT_EQ(DateInRange(d.date, range), InRange(r, range)) << text;
    }
  }
}

TEST(LogReader, ReadLogLineKeepsWholeLines) {
  const std::vector<CutCase> cases = {
      {"9012300800000100  copy a,b\r\n  lower,\"q  \r\nx",
       {{"9012300800000100  COPY A,B", 26}, {"  LOWER,\"Q", 12}, {"X", 1}}},
      {"a\rb\n\nc\r\n", {{"A", 1}, {"B", 1}, {"", 0}, {"C", 1}}},
      {"a \0\0\r\nb\x1a"
       "c\r\n"s,
       {{"A", 4}, {"B", 1}}},
      {"   \r\n", {{"", 3}}},
  };
  for (const auto& c : cases) {
    for (std::size_t size : {1, 2, 3, 7, 1 << 20}) {
      EXPECT_EQ(ReadBytes(c.input, size, true), c.records)
          << "buffer " << size << ": " << c.input;
    }
  }
}

// Collects the pieces of a long record.
void TakePiece(void* context, std::string_view piece) {
  static_cast<std::string*>(context)->append(piece);
}

TEST(LogReader, ReadsRecordsLongerThanTheBufferInPieces) {
  std::string line(1 << 20, 'x');
  for (std::size_t i = 50; i < line.size(); i += 97) line[i] = ' ';
  std::string upper = line;
  for (char& ch : upper) ch = ch == 'x' ? 'X' : ch;
  for (std::size_t size : {std::size_t{4096}, std::size_t{1} << 20}) {
    LogReaderOptions options;
    options.bufferBytes = size;
    LogReader reader;
    reader.OpenLogFromMemory(line + "  \r\nnext", options);
    std::string pieces;
    RecordPieces take{TakePiece, &pieces};
    const LogRecord r = reader.ReadLogRecord(&take);
    // The head, the whole length, and every byte in the pieces.
    EXPECT_TRUE(r.text == upper.substr(0, kLongRecordHead))
        << "buffer " << size;
    EXPECT_EQ(r.length, static_cast<std::int64_t>(line.size()))
        << "buffer " << size;
    EXPECT_EQ(r.rawLength, static_cast<std::int64_t>(line.size()) + 2);
    EXPECT_TRUE(pieces == upper + "  ")
        << "buffer " << size << ": " << pieces.size();
    EXPECT_EQ(reader.ReadLogRecord().text, "NEXT");
  }
  // Without any line end, and as a quote that never closes.
  EXPECT_EQ(ReadBytes(line, 1000).at(0).second,
            static_cast<std::int64_t>(line.size()));
  LogReader reader;
  reader.OpenLogFromMemory("\"" + line);
  EXPECT_EQ(reader.ReadLogRecord().length,
            static_cast<std::int64_t>(line.size()));
}

TEST(LogReader, KeepsOnlyTheFirstPartOfAnEndlessLine) {
  LogReaderOptions options;
  options.bufferBytes = 64;
  options.maxRecordBytes = 100;
  for (std::size_t length : {99, 100, 101, 1000, 100000}) {
    LogReader reader;
    reader.OpenLogFromMemory(std::string(length, 'a') + "\r\nb", options);
    LogRecord r = reader.ReadLogLine();
    EXPECT_EQ(r.text, std::string(std::min<std::size_t>(length, 100), 'A'))
        << length;
    EXPECT_EQ(r.rawLength, static_cast<std::int64_t>(length));
    EXPECT_EQ(reader.ReadLogLine().text, "B") << length;
    EXPECT_TRUE(reader.LogAtEnd()) << length;
  }
}

TEST(LogReader, ARecordLongerThanTheBufferGoesByInPieces) {
  struct Case {
    std::string item;     // as in the file, before its line end
    std::string pieces;   // what the pieces hold together
    std::int64_t length;  // the normalised length
  };
  const std::string many(5000, 'a');
  const std::string manyUpper(5000, 'A');
  const std::vector<Case> cases = {
      {many, manyUpper, 5000},
      {"  " + many, manyUpper,
       5000},  // blanks before the item are no part of it
      {many + std::string("   \0\0 ", 6),
       manyUpper + std::string("   \0\0 ", 6), 5000},
      {"\"" + many + ",\r\n" + many + "\"", manyUpper + ",\r\n" + manyUpper,
       10003},
      {"9103150800" + std::string(3000, '\0'),
       "9103150800" + std::string(3000, '\0'), 10},
      // Blanks before an item are skipped, so these make an empty one.
      {std::string(3000, ' '), "", 0},
  };
  for (std::size_t buffer : {std::size_t{64}, std::size_t{1000}}) {
    for (const Case& c : cases) {
      for (const char* end : {"\r\n", "\n", "\r", ","}) {
        LogReaderOptions options;
        options.bufferBytes = buffer;
        LogReader reader;
        const std::string bytes = c.item + end + "next\r\n";
        reader.OpenLogFromMemory(bytes, options);
        std::string got;
        RecordPieces pieces{TakePiece, &got};
        const LogRecord r = reader.ReadLogRecord(&pieces);
        const std::string what = "buffer " + std::to_string(buffer) +
                                 ", item of " + std::to_string(c.item.size()) +
                                 ", end " +
                                 std::to_string(std::string(end).size());
        EXPECT_TRUE(got == c.pieces) << what << ": " << got.size() << " bytes";
        EXPECT_EQ(r.length, c.length) << what;
        const std::string head = c.pieces.substr(
            0, std::min<std::size_t>(kLongRecordHead,
                                     static_cast<std::size_t>(c.length)));
        EXPECT_TRUE(r.text == head) << what;
        EXPECT_EQ(IsLongRecord(r),
                  c.length > static_cast<std::int64_t>(kLongRecordHead))
            << what;
        EXPECT_EQ(reader.LogOffset(),
                  static_cast<std::int64_t>(bytes.size() - 6))
            << what;
        EXPECT_EQ(reader.ReadLogRecord().text, "NEXT") << what;
        EXPECT_TRUE(reader.LogAtEnd()) << what;
      }
    }
  }
}

TEST(LogReader, FilesAndTheirLength) {
  test::TempDir dir;
  const std::string record16 = "9103150800000100";
  struct Case {
    std::string bytes;
    std::int64_t length;
    bool empty;
  };
  const std::vector<Case> cases = {
      {record16 + "\r", 17, true},
      {record16 + "\r\n", 18, false},
      {record16 + "\r\n\x1a", 19, false},
  };
  for (const auto& c : cases) {
    test::WriteFile("LOG.DAT", c.bytes);
    LogReader reader;
    reader.OpenLog("LOG.DAT");
    EXPECT_EQ(reader.LogLength(), c.length);
    EXPECT_EQ(reader.LogLength() < kMinLogBytes, c.empty);
    EXPECT_EQ(reader.ReadLogRecord().text, record16);
    EXPECT_TRUE(reader.LogAtEnd()) << c.bytes;
  }
  std::filesystem::create_directory("ADIR");
  for (const char* missing : {"NOSUCH.DAT", "ADIR", ""}) {
    LogReader reader;
    reader.OpenLog(missing);
    EXPECT_EQ(reader.LogLength(), 0) << missing;
    EXPECT_TRUE(reader.LogAtEnd()) << missing;
    EXPECT_EQ(reader.ReadLogRecord().text, "") << missing;
  }
}

TEST(LogReader, FileThatChangesWhileOpen) {
  test::TempDir dir;
  const std::string record = "9103150812000145  WP REPORT.DOC";
  std::string log;
  for (int i = 0; i < 1000; ++i) log += record + "\r\n";
  LogReaderOptions options;
  options.bufferBytes = 4096;

  test::WriteFile("GROW.DAT", log);
  LogReader grows;
  grows.OpenLog("GROW.DAT", options);
  grows.ReadLogRecord();
  test::WriteFile("GROW.DAT", log + log);  // rewritten twice as long
  // Read up to the length it had when opened; the rest waits for the next.
  EXPECT_EQ(ReadAll(grows).size(), 999u);

  test::WriteFile("SHRINK.DAT", log);
  LogReader shrinks;
  shrinks.OpenLog("SHRINK.DAT", options);
  shrinks.ReadLogRecord();
  std::filesystem::resize_file("SHRINK.DAT", 100);
  const auto rest = ReadAll(shrinks);
  EXPECT_LT(rest.size(), 999u);
  for (const auto& r : rest)
    EXPECT_EQ(record.compare(0, r.first.size(), r.first), 0) << r.first;
}

// Random bytes, heavy in delimiters, blanks, quotes and NULs: the reader
// always ends, and every byte is accounted for by rawLength and delimiters.
TEST(LogReader, SurvivesBinaryInput) {
  std::uint32_t seed = 12345;
  std::string bytes;
  const std::string special = ",\r\n\" \0aZ"s;
  for (int i = 0; i < 200000; ++i) {
    seed = seed * 1103515245u + 12345u;
    unsigned v = (seed >> 16) & 0xff;
    char c = v < 64 ? special[v % special.size()] : static_cast<char>(v);
    bytes += c == 26 ? 'z' : c;
  }
  const auto whole = ReadBytes(bytes);
  std::int64_t raw = 0;
  for (const auto& r : whole) raw += r.second;
  EXPECT_LE(raw, static_cast<std::int64_t>(bytes.size()));
  EXPECT_GT(whole.size(), 1000u);
  for (std::size_t size : {1, 3, 64, 4096})
    EXPECT_EQ(ReadBytes(bytes, size), whole) << size;
  for (std::size_t size : {1, 3, 4096}) {
    EXPECT_EQ(ReadBytes(bytes, size, true), ReadBytes(bytes, 1 << 20, true))
        << size;
  }
}

}  // namespace
}  // namespace tmx

namespace tmx {
namespace {

// ReadAgain reads the file once more from its start, record for record and
// offset for offset, up to the length it had when it was opened, whatever
// the first reading had got to and however small the buffer.
TEST(LogReader, ReadAgainReadsTheOpenedFileFromItsStart) {
  test::TempDir dir;
  const std::string log =
      "9103010800\r\n9103010812000145  WP A,B\r\n"
      "\"9103011000000100  WP,IN\r\nQUOTES\"\r\n" +
      std::string(5000, 'x') + "\r\n9103020900000005  X\r\n";
  test::WriteFile("T.LOG", log);
  for (std::size_t buffer : {std::size_t{64}, std::size_t{1} << 20}) {
    LogReaderOptions options;
    options.bufferBytes = buffer;
    LogReader reader;
    reader.OpenLog("T.LOG", options);
    auto all = [&reader] {
      std::vector<std::pair<std::string, std::int64_t>> seen;
      while (!reader.LogAtEnd()) {
        const std::int64_t at = reader.LogOffset();
        seen.emplace_back(std::string(reader.ReadLogRecord().text), at);
      }
      return seen;
    };
    const auto first = all();
    ASSERT_EQ(first.size(), 6u);
    // What a logger appends meanwhile waits for the next opening.
    test::WriteFile("T.LOG", log + "9103030900000005  LATER\r\n");
    reader.ReadAgain();
    EXPECT_EQ(all(), first) << buffer;
    reader.ReadAgain();
    reader.ReadLogRecord();
    reader.ReadAgain();  // part-way through
    EXPECT_EQ(all(), first) << buffer;
    test::WriteFile("T.LOG", log);
  }
  // A log read from memory is left where it stands.
  LogReader memory;
  memory.OpenLogFromMemory("9103010800\r\n");
  memory.ReadLogRecord();
  memory.ReadAgain();
  EXPECT_TRUE(memory.LogAtEnd());
}

}  // namespace
}  // namespace tmx
