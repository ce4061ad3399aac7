/*
 * Keeps length-prefixed texts in one buffer that spills to a scratch file and is later refilled
 * from it. Put appends and calls WriteOut at the budget; Finish must come before Next, which walks
 * the buffer with pos and has Have fetch more from the file. The first failure sticks and stops
 * both sides.
 */
#include "logger/text_queue.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/file_ops.h"
#include "files/scratch_file.h"

namespace tmx::logger {

namespace {

constexpr std::size_t kLength = 4;  // before each text
constexpr std::size_t kReadBlock = 256 * 1024;

}  // namespace

TextQueue::~TextQueue() {
  if (fd >= 0) ::close(fd);
}

void TextQueue::Put(std::string_view text) {
  if (failed) return;
  const auto n = static_cast<std::uint32_t>(text.size());
  buffer.append(reinterpret_cast<const char*>(&n), kLength);
  buffer.append(text);
  if (buffer.size() >= budget) WriteOut();
}

void TextQueue::WriteOut() {
  if (fd < 0) fd = OpenScratchDescriptorThere(&error);
  if (fd < 0) {
    failed = true;
  } else if (!WriteFully(fd, buffer)) {
    error = "writing a temporary file in " + ScratchDirectory() + " (" +
            std::strerror(errno) + ")";
    failed = true;
  }
  written += buffer.size();
  buffer.clear();
}

bool TextQueue::Finish(std::string* why) {
  // Once there is a file, what is left goes after the rest, so the file
  // alone is read back.
  if (fd >= 0 && !failed && !buffer.empty()) WriteOut();
  reading = true;
  if (failed && why != nullptr) *why = error;
  return !failed;
}

bool TextQueue::Have(std::size_t n) {
  if (buffer.size() - pos >= n) return true;
  if (fd < 0) return false;
  // Drops the texts already given out, then reads blocks until n bytes follow pos; this is what
  // ends the life of the last view. Without a file the buffer holds everything, so the call has
  // already returned false.
  buffer.erase(0, pos);
  pos = 0;
  while (buffer.size() < n && readAt < written) {
    const std::size_t old = buffer.size();
    buffer.resize(old + kReadBlock);
    const long got = ReadScratchAt(fd, buffer.data() + old, kReadBlock, readAt);
    buffer.resize(old + (got > 0 ? static_cast<std::size_t>(got) : 0));
    if (got <= 0) break;
    readAt += static_cast<std::uint64_t>(got);
  }
  return buffer.size() >= n;
}

bool TextQueue::Next(std::string_view& text) {
  if (!reading || failed) return false;
  // The end is clean only between two texts, with the file read to its end.
  if (pos == buffer.size() && readAt >= written) return false;
  std::uint32_t n = 0;
  // A text cut short: the file could not be read back whole.
  if (!Have(kLength)) {
    failed = true;
    return false;
  }
  std::memcpy(&n, buffer.data() + pos, kLength);
  if (!Have(kLength + n)) {
    failed = true;
    return false;
  }
  text = std::string_view(buffer.data() + pos + kLength, n);
  pos += kLength + n;
  return true;
}

}  // namespace tmx::logger
