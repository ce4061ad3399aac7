/*
 * Feeds a JSON parser one byte at a time while holding only one block of the file. Get takes a
 * byte from Raw and lets InString or Outside pass it on, drop it or end the input. Which of the
 * two runs, and how, depends on state kept between bytes, so the bytes must pass once and in
 * order.
 */
#include "logger/json_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tmx::logger {

int JsonInput::Raw() {
  while (pos == fill) {
    if (ended) return -1;
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readError = std::strerror(errno);
    if (n <= 0) {
      ended = true;
      return -1;
    }
    pos = 0;
    fill = static_cast<std::size_t>(n);
  }
  // The cast keeps byte 0xFF at 255; as a signed char it would equal the -1 that means the end.
  return static_cast<unsigned char>(block[pos++]);
}

int JsonInput::Get() {
  if (!refusal.empty()) return -1;
  while (true) {
    const int c = Raw();
    if (c < 0) return -1;
    // Counted before the byte can be dropped, so line numbers stay right after a cut string.
    if (c == '\n') ++line;
    const int out = inString ? InString(c) : Outside(c);
    if (out != -3) return out;  // -3: the byte is dropped
  }
}

// Inside a string: escapes followed so its end is found; past the limit
// the rest is dropped.
int JsonInput::InString(int c) {
  if (cutting) {
    if (escape == -1) {
      escape = c == 'u' ? 4 : 0;
    } else if (escape > 0) {
      --escape;
    } else if (c == '\\') {
      escape = -1;
    } else if (c == '"') {
      inString = cutting = false;
      return c;
    }
    return -3;
  }
  ++stringBytes;
  if (escape == -1) {
    escape = c == 'u' ? 4 : 0;
    hex = 0;
    return c;
  }
  if (escape > 0) {
    hex = hex * 16 +
          static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    if (--escape == 0) afterHighSurrogate = hex >= 0xD800 && hex <= 0xDBFF;
    return c;
  }
  // Tested before the limit, so a string of exactly 16384 bytes ends uncut.
  if (c == '"') {
    inString = false;
    return c;
  }
  // A place to cut: not inside a character of UTF-8 nor between the two
  // escapes of a surrogate pair.
  if (stringBytes > kMaxJsonString && (c & 0xC0) != 0x80 &&
      !afterHighSurrogate) {
    cutting = true;
    // The first dropped byte may start an escape; unnoted, the quote of a \" would end the string
    // early.
    if (c == '\\') escape = -1;
    if (cutStrings++ == 0) firstCutLine = line;
    return -3;
  }
  if (c == '\\') {
    escape = -1;
  } else {
    afterHighSurrogate = false;
  }
  return c;
}

int JsonInput::Outside(int c) {
  switch (c) {
    case '"':
      inString = true;
      stringBytes = wordBytes = 0;
      escape = 0;
      afterHighSurrogate = false;
      return c;
    case '[':
    case '{':
      wordBytes = 0;
      // Level 256 still passes and level 257 is refused.
      if (++depth > kMaxJsonDepth) {
        refusal = "nested deeper than " + std::to_string(kMaxJsonDepth) +
                  " levels";
        return -1;
      }
      return c;
    case ']':
    case '}':
      --depth;
      wordBytes = 0;
      return c;
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case ',':
    case ':': wordBytes = 0; return c;
    default:
      if (++wordBytes > kMaxJsonWord) {
        refusal = "a number or word longer than " +
                  std::to_string(kMaxJsonWord) + " bytes";
        return -1;
      }
      return c;
  }
}

}  // namespace tmx::logger
