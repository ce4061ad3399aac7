// What a step that can fail hands back: ok, or the one line that tells the
// user what failed. It sits in the lowest folder so that every folder, from
// the file layer to the screens and the modes without a terminal, passes a
// failure up in the same form and with the same words: the full screen shows
// the line (with its key wait), a command-line mode prints it on stderr after
// "tmxreport: ", and neither words it anew.
#pragma once

#include <string>
#include <string_view>

#include "files/one_line.h"

namespace tmx {

// What failed, for a caller that acts on the kind (the line is what is said).
enum class Failure {
  None,    // ok
  Dates,   // the date range holds no day
  Log,     // the log cannot be read, is not a regular file, is empty, ...
  Config,  // the configuration cannot be read or is not one
  Output,  // an output was refused or could not be written
  Usage,   // nothing to do as asked (no search string, say)
};

struct Status {
  Failure kind = Failure::None;
  std::string line;  // empty when ok; one line (control characters escaped)
  bool ok() const { return kind == Failure::None; }
};

// A failure of the kind, said in `line`, made one line (OneLine).
inline Status Failed(Failure kind, std::string_view line) {
  return Status{kind, OneLine(line)};
}

}  // namespace tmx
