// The character tests every reader of the log and of typed fields shares:
// one digit test, and one trimming of the blanks and NUL bytes the log's
// writers padded fields with, which no record counts as its text. Inline,
// since the log's scan calls them for every record.
#pragma once

#include <cstddef>

namespace tmx {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

inline bool IsBlankOrNul(char c) { return c == ' ' || c == '\0'; }

// The length of p[0, n) without its trailing blanks and NUL bytes.
inline std::size_t TrimmedLength(const char* p, std::size_t n) {
  while (n > 0 && IsBlankOrNul(p[n - 1])) --n;
  return n;
}

}  // namespace tmx
