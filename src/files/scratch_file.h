// A temporary file for data too large to keep in memory (the detail
// report's matches, a printout held back until its run is over, the runs of
// tmxlog's sort). It has no name from the start (O_TMPFILE; where the file
// system lacks it, a fresh name removed at once), so nothing is left behind
// however the program ends, and no other user can open, replace or plant
// one. It is made where the user said temporary files go: $TMPDIR when that
// is an absolute path, so a full /tmp can be avoided.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tmx {

// The directory asked for: $TMPDIR when it is an absolute path, else /tmp.
std::string ScratchDirectory();

// For the reports, which must not fail for want of one: in
// ScratchDirectory(), else in /tmp.
// Open for reading and writing, or nullptr when neither place takes one.
std::FILE* OpenScratchFile();
// The same as a descriptor; -1, with the errno of the last place tried in
// *error, when neither place takes one.
int OpenScratchDescriptor(int* error = nullptr);

// For tmxlog's imports, which say where they could not work: only in
// ScratchDirectory(); -1, with a one-line reason naming that directory in
// *error, when it takes none.
int OpenScratchDescriptorThere(std::string* error);

// pread of up to n bytes at offset, again after EINTR; -1 on failure.
long ReadScratchAt(int fd, char* to, std::size_t n, std::uint64_t offset);

}  // namespace tmx
