/*
 * Turns a stretch of one row's cells into a string: the raw character bytes, those bytes as UTF-8,
 * or one letter per attribute. Columns are 1-based and must lie within the row.
 */
#include "ui/screen_dump.h"

#include "logdata/cp437.h"

namespace tmx {

std::string RowText(const Screen& s, int row, int from, int to) {
  return Cp437TextToUtf8(RowBytes(s, row, from, to));
}

std::string RowAttrs(const Screen& s, int row, int from, int to) {
  std::string out;
  for (int c = from; c <= to; ++c) {
    switch (s.At(row, c).attr) {
      case ColourHighlight: out += 'H'; break;
      case ColourNormal: out += 'N'; break;
      case ColourBright: out += 'B'; break;
      default: out += '?';
    }
  }
  return out;
}

std::string RowBytes(const Screen& s, int row, int from, int to) {
  std::string out;
  for (int c = from; c <= to; ++c) out += static_cast<char>(s.At(row, c).ch);
  return out;
}

}  // namespace tmx
