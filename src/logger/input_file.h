// Reading another program's file (a history, an accounting file) without
// trusting it: opened without blocking and checked to be a regular file, so
// a FIFO or a device never hangs the import nor feeds it without end, and
// read in blocks, so a line of any length costs only the part kept of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tmx::logger {

// Opens path for reading. Returns the descriptor, or -1 with a one-line
// reason in *error naming the file (missing, unreadable, a directory, a
// FIFO, a device).
int OpenInput(const std::string& path, std::string* error);

// One line of input: at most the first `keep` bytes of it, without its line
// feed (a carriage return before it is kept); cut when the line was longer.
struct InputLine {
  std::string text;
  std::int64_t number = 0;  // from 1
  bool cut = false;
};

// Gives the next line into line; false at the end. Parsers pull their lines
// from one of these, from a file or from bytes in memory alike.
using LineSource = std::function<bool(InputLine& line)>;

// Bytes kept of a line: far more than any record can hold (a command text
// is cut to 1000 characters, each at most 4 bytes of UTF-8).
constexpr std::size_t kKeepPerLine = 16 * 1024;

// The lines of bytes in memory.
LineSource LinesOf(std::string_view bytes, std::size_t keep = kKeepPerLine);

// The lines of an open file, read in blocks from its current position. A
// read error ends the lines and is put into *error (which stays empty
// otherwise); the source does not own fd.
LineSource LinesOfFile(int fd, std::string* error,
                       std::size_t keep = kKeepPerLine);

// Reads the file in blocks of whole records of recordSize bytes and hands
// each block to fn; a last part shorter than one record is handed on its
// own. False on a read error, with the reason in *error.
bool ForEachRecordBlock(int fd, std::size_t recordSize,
                        const std::function<void(std::string_view)>& fn,
                        std::string* error);

}  // namespace tmx::logger
