// A temporary file for data too large to keep in memory (the detail
// report's matches, a printout held back until its run is over). It has no
// name, so nothing is left behind however the program ends, and it is made
// where the user said temporary files go: $TMPDIR when that is an absolute path
// to a directory one can write, else /tmp, so a full /tmp can be avoided.
#pragma once

#include <cstdio>

namespace tmx {

// Open for reading and writing, or nullptr when neither place takes one.
std::FILE* OpenScratchFile();
// The same as a descriptor; -1, with the errno of the last place tried in
// *error, when neither place takes one.
int OpenScratchDescriptor(int* error = nullptr);

}  // namespace tmx
