// Temporary files for work that does not fit in memory (the runs of a sort).
// They are made in $TMPDIR (/tmp when it is unset or not an absolute path)
// and have no name from the start (O_TMPFILE; where the file system lacks
// it, a name unlinked at once), so no exit, a kill included, leaves one
// behind, and no other user can open, replace or plant one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tmx::logger {

// The directory scratch files go to.
std::string ScratchDirectory();

// A new, empty scratch file open for reading and writing, or -1 with a
// one-line reason naming the directory in *error.
int OpenScratchFile(std::string* error);

// pread of up to n bytes at offset, again after EINTR; -1 on failure.
long ReadAt(int fd, char* to, std::size_t n, std::uint64_t offset);

}  // namespace tmx::logger
