// A JSON file fed to nlohmann's SAX parser through limits, so that no file
// makes the parser hold much: a string longer than kMaxJsonString bytes is
// cut there (at a character's boundary, never inside an escape; the parser
// sees it end), and nesting deeper than kMaxJsonDepth or a number or word
// longer than kMaxJsonWord bytes ends the input (the parse then fails and
// refusal says why). Lines are counted as the bytes go by, for messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace tmx::logger {

constexpr std::size_t kMaxJsonString = 16 * 1024;
constexpr int kMaxJsonDepth = 256;
constexpr std::size_t kMaxJsonWord = 4096;

struct JsonInput {
  explicit JsonInput(int fd) : fd(fd) {}

  int fd;
  std::int64_t line = 1;        // of the byte last given
  std::int64_t cutStrings = 0;  // how many strings were cut
  std::int64_t firstCutLine = 0;
  std::string refusal;  // why the input was ended early; empty when it was not
  std::string readError;

  // The next byte for the parser, or -1 at the end.
  int Get();

  // Reading state.
  std::vector<char> block = std::vector<char>(64 * 1024);
  std::size_t pos = 0, fill = 0;
  bool ended = false;
  int current = -2;  // the byte the iterator stands on; -2: not read yet
  bool inString = false, cutting = false;
  int escape = 0;  // -1 after a backslash, 1-4: hex digits of \u left
  unsigned hex = 0;
  bool afterHighSurrogate = false;  // a pair is never cut in two
  std::size_t stringBytes = 0, wordBytes = 0;
  int depth = 0;

  int Raw();
  int InString(int c);
  int Outside(int c);
};

// The input iterator nlohmann's iterator adapter reads through.
struct JsonInputIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  JsonInput* in = nullptr;  // nullptr: the end

  bool AtEnd() const {
    if (in == nullptr) return true;
    if (in->current == -2) in->current = in->Get();
    return in->current < 0;
  }
  char operator*() const {
    AtEnd();
    return static_cast<char>(in->current);
  }
  JsonInputIterator& operator++() {
    in->current = -2;
    return *this;
  }
  JsonInputIterator operator++(int) {
    JsonInputIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const JsonInputIterator& o) const {
    return AtEnd() == o.AtEnd();
  }
  bool operator!=(const JsonInputIterator& o) const { return !(*this == o); }
};

}  // namespace tmx::logger
