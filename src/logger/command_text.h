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
//
// Before that, the secrets of the line are masked (redact.h): on the line as
// typed, since the rules read its quotes and commas as the shell does (a
// comma's stand-in would end a value early, a double quote's would change
// the quoting), and before the cut to kMaxCommandChars, so a secret is
// masked whole rather than left as a cut-off piece no rule knows. "****"
// holds no byte that has a stand-in, so the encoding keeps it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "logger/redact.h"

namespace tmx::logger {

// Longest command text, in code page 437 characters. Pasted scripts and
// here-documents would otherwise make records of any size.
constexpr std::size_t kMaxCommandChars = 1000;

// The stand-ins listed above.
constexpr char kCommaStandIn = ';';
constexpr char kQuoteStandIn = '\'';
constexpr char kControlStandIn = ' ';
constexpr char kUnknownStandIn = '?';

// Bytes of a command line the masking reads: far more than a command text
// can hold, so only a line whose masks took away more than that ends
// shorter than it could.
constexpr std::size_t kMaskedBytes = 16 * 1024;

// A UTF-8 command line as a record's command text: its secrets masked by
// the rules given (the built-in ones unless the user's are passed too),
// each character in code page 437, the bytes above replaced by their
// stand-ins, blanks at both ends removed (the reader drops trailing ones;
// leading ones would shift the text), cut to kMaxCommandChars. Empty when
// nothing but blanks is left.
std::string CommandText(std::string_view utf8,
                        const Redactor& masking = DefaultRedactor());

}  // namespace tmx::logger
