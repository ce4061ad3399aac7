// The answers of the last purge, offered again by the next one in the same
// run of the program.
#pragma once

#include <string>

namespace tmx {

struct PurgeMemory {
  std::string date;  // the date field text, "  -  -  " when nothing typed
  std::string file;  // the file field text, 15 characters
};

}  // namespace tmx
