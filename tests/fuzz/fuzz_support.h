// Shared by the fuzz targets: reading structured values out of the fuzzer's
// bytes, a scratch directory per input, the log line rule the purge copies
// by, and a failure that libFuzzer reports as a crash with its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/headless_backend.h"

namespace tmx::fuzz {

// Prints the broken invariant and aborts, so the input is saved as a crash.
[[noreturn]] void Fail(const std::string& what);
inline void Require(bool ok, const std::string& what) {
  if (!ok) Fail(what);
}

// Takes values from the front of the fuzzer's bytes; once they run out every
// value is 0 (or empty), so any input is a complete one.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size)
      : data_(data), size_(size) {}
  bool Empty() const { return pos_ >= size_; }
  std::size_t Left() const { return size_ - pos_; }
  std::uint8_t Byte();
  // A value in 0..n-1 (n > 0).
  unsigned Below(unsigned n);
  // Up to maxLength raw bytes, the length taken first.
  std::string Bytes(std::size_t maxLength);
  // Everything that is left.
  std::string Rest();

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// A fresh empty directory under $TMPDIR (or /dev/shm), made the current one
// for the lifetime of the object and removed with all it holds afterwards.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Names of the plain files in the directory, sorted.
  std::vector<std::string> Files() const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// The bytes of a regular file; "" (and *exists false) for anything else.
std::string ReadWholeFile(const std::string& name, bool* exists = nullptr);
void WriteWholeFile(const std::string& name, std::string_view data);

// The lines of a text file: CR LF, a lone CR or a lone LF ends a line, a
// last line needs no line end, Ctrl-Z ends the data.
std::vector<std::string> SplitLines(std::string_view data);
// The lines of a log as the purge copies them: a-z upper-cased, trailing
// blanks and NULs removed.
std::vector<std::string> NormalisedLines(std::string_view data);

// Makes every write to a regular file beyond `bytes` fail, as on a full
// disk, for the lifetime of the object.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  std::uint64_t oldSoft_;
};

// A headless backend that runs a check before every key it hands out.
class CheckedBackend : public HeadlessBackend {
 public:
  int ReadKey(const Screen& screen, bool wait) override {
    if (check) check(screen, wait);
    return HeadlessBackend::ReadKey(screen, wait);
  }
  std::function<void(const Screen&, bool wait)> check;
};

// The title a MenuBar screen shows at row 1, columns 72-79.
std::string TitleOf(const Screen& s);

}  // namespace tmx::fuzz
