// The detail report's search: does a search string occur anywhere in a
// record? Records are short, so a general-purpose search spends more time
// setting up than searching; this one is made for short texts.
#pragma once

#include <string_view>

namespace tmx {

// True when search occurs in text as a plain substring (byte for byte, no
// case folding), as std::string_view::find would find it; an empty search
// occurs everywhere.
bool RecordContains(std::string_view text, std::string_view search);

}  // namespace tmx
