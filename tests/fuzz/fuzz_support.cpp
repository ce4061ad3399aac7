/*
 * Turns raw fuzzer bytes into values and gives the fuzz targets their surroundings: a scratch
 * directory, file helpers, a write limit and checks on drawing. A FuzzInput moves one position
 * forward through the bytes, so the order of calls decides what each value becomes. ScratchDir and
 * FileSizeLimit change state of the whole process, the current directory and the file size limit,
 * and put it back in their destructors. Broken rules end in Fail, which the two screen wrappers
 * reach through Require before they pass a call on.
 */
#include "fuzz/fuzz_support.h"

#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "ui/screen.h"

namespace tmx::fuzz {

void Fail(const std::string& what) {
  std::fprintf(stderr, "\n*** invariant broken: %s\n", what.c_str());
  std::abort();
}

std::uint8_t FuzzInput::Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

// Bounds up to 256 cost one byte and larger ones two, high byte first: for n = 300 the bytes 1 and
// 45 make 301, which gives 1. A bound above 65536 would leave its upper values out of reach.
unsigned FuzzInput::Below(unsigned n) {
  unsigned v = Byte();
  if (n > 256) v = v << 8 | Byte();
  return v % n;
}

std::string FuzzInput::Bytes(std::size_t maxLength) {
  // Below excludes its bound, so one is added to make maxLength itself reachable. From a maxLength
  // of 256 on, the length takes two bytes.
  std::size_t n = std::min<std::size_t>(
      Below(static_cast<unsigned>(maxLength) + 1), Left());
  std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
  pos_ += n;
  return s;
}

std::string FuzzInput::Rest() {
  std::string s(reinterpret_cast<const char*>(data_ + pos_), Left());
  pos_ = size_;
  return s;
}

namespace {

// Where the scratch directories go: $TMPDIR, else memory, else /tmp.
std::filesystem::path ScratchBase() {
  std::error_code ec;
  if (const char* t = std::getenv("TMPDIR");
      t && std::filesystem::is_directory(t, ec))
    return t;
  if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

}  // namespace

// One per input, removed with it: libFuzzer ends without running the
// destructors of statics, so nothing may outlive an input.
ScratchDir::ScratchDir() : previous_(std::filesystem::current_path()) {
  // Chosen once, at the first input; a later change of TMPDIR has no effect.
  static const std::filesystem::path base = ScratchBase();
  std::string tmpl = (base / "tmxfuzz-XXXXXX").string();
  // mkdtemp writes the name it chose over the X's in tmpl, so path_ can be set only after it.
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = tmpl;
  std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Steps out of the directory before deleting it. The error_code forms keep a failure from
  // throwing out of a destructor.
  std::filesystem::current_path(previous_, ec);
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> ScratchDir::Files() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path_)) {
    names.push_back(e.path().filename().string());
  }
  // Directory iteration has no fixed order; sorting makes two listings comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadWholeFile(const std::string& name, bool* exists) {
  std::error_code ec;
  const bool file =
      std::filesystem::is_regular_file(name, ec);  // "." is a name too
  if (exists) *exists = file;
  if (!file) return "";
  std::ifstream in(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& name, std::string_view data) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::vector<std::string> SplitLines(std::string_view data) {
  data = data.substr(0, data.find('\x1A'));
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < data.size()) {
    std::size_t end = data.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = data.size();
    lines.emplace_back(data.substr(i, end - i));
    i = end + 1;
    // Only CR followed by LF counts as one line end. "A\r\nB\n" gives "A" and "B" with no empty
    // line after the last end, while "A\n\nB" has an empty line in the middle.
    if (end < data.size() && data[end] == '\r' && i < data.size() &&
        data[i] == '\n')
      ++i;
  }
  return lines;
}

std::vector<std::string> NormalisedLines(std::string_view data) {
  std::vector<std::string> lines = SplitLines(data);
  for (std::string& line : lines) {
    for (char& c : line) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    // Blanks and NULs go in any mixture. A line of nothing else becomes empty but stays in the
    // list, so line numbers hold.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\0'))
      line.pop_back();
  }
  return lines;
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
  // Without this the first write past the limit would end the process.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit r{};
  ::getrlimit(RLIMIT_FSIZE, &r);
  oldSoft_ = r.rlim_cur;
  // Only the soft limit is lowered; the hard one stays, which lets the destructor raise it again.
  // SIGXFSZ remains ignored after that. Nested limits must end in reverse order.
  r.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &r);
}

FileSizeLimit::~FileSizeLimit() {
  rlimit r{};
  ::getrlimit(RLIMIT_FSIZE, &r);
  r.rlim_cur = oldSoft_;
  ::setrlimit(RLIMIT_FSIZE, &r);
}

std::string TitleOf(const Screen& s) {
  std::string t;
  // Blanks are kept, so callers must compare all eight characters, as in " DETAIL ".
  for (int c = 72; c <= 79; ++c) t.push_back(static_cast<char>(s.At(1, c).ch));
  return t;
}

}  // namespace tmx::fuzz

// The fuzz targets are linked with --wrap for these two, so every call from
// the program lands here first: a text that would run off the 25x80 screen,
// or a cursor placed outside it, is a layout fault even though the screen
// itself would clip it.
extern "C" {
// These names encode the parameter types, so a changed signature of ScreenWriter or MoveCursor
// needs new names here.
void __real__ZN3tmx12ScreenWriterERNS_6ScreenESt17basic_string_viewIcSt11char_traitsIcEEiih(
    tmx::Screen& s, std::string_view text, int row, int column,
    std::uint8_t colour);
void __real__ZN3tmx10MoveCursorERNS_6ScreenEii(tmx::Screen& s, int row,
                                               int column);

void __wrap__ZN3tmx12ScreenWriterERNS_6ScreenESt17basic_string_viewIcSt11char_traitsIcEEiih(
    tmx::Screen& s, std::string_view text, int row, int column,
    std::uint8_t colour) {
  if (!text.empty()) {
    // Cells are numbered from 0 along the rows, so a text may run on into the next row but not
    // past cell 1999. At row 25, column 78, three characters end on 1999 and a fourth fails. The
    // column needs its own test, because row 2, column 0 would pass as cell 79.
    long first = static_cast<long>(row - 1) * tmx::kCols + (column - 1);
    long last = first + static_cast<long>(text.size()) - 1;
    tmx::fuzz::Require(row >= 1 && column >= 1 && column <= tmx::kCols &&
                           first >= 0 && last < tmx::kRows * tmx::kCols,
                       "ScreenWriter outside the screen: row " +
                           std::to_string(row) + " column " +
                           std::to_string(column) + " length " +
                           std::to_string(text.size()));
  }
  __real__ZN3tmx12ScreenWriterERNS_6ScreenESt17basic_string_viewIcSt11char_traitsIcEEiih(
      s, text, row, column, colour);
}

void __wrap__ZN3tmx10MoveCursorERNS_6ScreenEii(tmx::Screen& s, int row,
                                               int column) {
  // Positions count from 1 and include the last row and column.
  tmx::fuzz::Require(
      row >= 1 && row <= tmx::kRows && column >= 1 && column <= tmx::kCols,
      "MoveCursor outside the screen: " + std::to_string(row) + "," +
          std::to_string(column));
  __real__ZN3tmx10MoveCursorERNS_6ScreenEii(s, row, column);
}
}
