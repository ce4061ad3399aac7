// Texts handed from one pass over an import's entries to the next: put in
// order, read back once in the same order. They stay in memory up to a
// budget; beyond it everything put goes to a scratch file
// (files/scratch_file.h) a block at a time, so memory stays bounded on an
// input of any size and a small import needs no scratch file at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tmx::logger {

// Bytes of texts held in memory before they go to the scratch file.
constexpr std::size_t kQueueBudget = 256 * 1024;

struct TextQueue {
  explicit TextQueue(std::size_t budget = kQueueBudget) : budget(budget) {}
  TextQueue(const TextQueue&) = delete;
  TextQueue& operator=(const TextQueue&) = delete;
  ~TextQueue();

  // After a failure (a scratch file that cannot be made or written) texts
  // are dropped; Finish then says why.
  void Put(std::string_view text);
  // Ends the putting. False on a failure, with the reason in *error.
  bool Finish(std::string* error);
  // The next text in the order put; valid until the next call. False at the
  // end, and when the scratch file could not be read (Failed()).
  bool Next(std::string_view& text);
  bool Failed() const { return failed; }

  // Internals.
  void WriteOut();
  bool Have(std::size_t n);  // n bytes from pos in buffer, read as needed

  std::size_t budget;
  int fd = -1;           // the scratch file, once there is one
  std::string buffer;    // length (4 bytes) and bytes of each text
  std::uint64_t written = 0, readAt = 0;  // of the file
  std::size_t pos = 0;   // of the next text in buffer
  bool reading = false, failed = false;
  std::string error;
};

}  // namespace tmx::logger
