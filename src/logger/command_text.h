// The one way a command line becomes the command text of a record. Every
// writer of run records (`tmxlog run`, each importer through the merge) goes
// through CommandText, so no source can put into the log a byte that the
// report's reader takes as structure:
//
//   comma            -> ";"  the reader ends a record at a comma
//   double quote     -> "'"  a record starting with one runs to the next
//   C0 controls      -> " "  CR and LF end the line, Ctrl-Z ends the log,
//   (NUL, tab, CR,           NUL is cut off its end, ESC and the rest would
//   LF, Ctrl-Z, ESC),        reach the screen and the printer files
//   DEL, C1 controls
//   a character code -> "?"  (and every byte that is not UTF-8)
//   page 437 lacks
//
// The stand-ins are ordinary characters, so "AWK -F;" still reads as awk and
// a category or search string typed with the stand-in still matches.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tmx::logger {

// Longest command text, in code page 437 characters. Pasted scripts and
// here-documents would otherwise make records of any size.
constexpr std::size_t kMaxCommandChars = 1000;

// The stand-ins listed above.
constexpr char kCommaStandIn = ';';
constexpr char kQuoteStandIn = '\'';
constexpr char kControlStandIn = ' ';
constexpr char kUnknownStandIn = '?';

// A UTF-8 command line as a record's command text: each character in code
// page 437, the bytes above replaced by their stand-ins, blanks at both ends
// removed (the reader drops trailing ones; leading ones would shift the
// text), cut to kMaxCommandChars. Empty when nothing but blanks is left.
std::string CommandText(std::string_view utf8);

}  // namespace tmx::logger
