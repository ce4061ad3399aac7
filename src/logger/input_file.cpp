/*
 * Opens input files and cuts them into lines or into blocks of whole records. Both line sources
 * pass their bytes through one Splitter, which carries an unfinished line from one block to the
 * next and gives out the last line when the input ends. The file source reads a new block once the
 * old one is used up, so memory stays bounded whatever the file's size.
 */
#include "logger/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace tmx::logger {

namespace {

constexpr std::size_t kBlock = 64 * 1024;

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Splits a stream of blocks into lines; shared by the file and the memory
// sources so both follow one rule.
struct Splitter {
  std::size_t keep;
  std::int64_t number = 0;
  InputLine current;
  bool inLine = false;  // current holds the start of an unfinished line

  // Takes bytes from data up to and including one line feed. True when a
  // line is complete (in out).
  bool Feed(std::string_view& data, InputLine& out) {
    const std::size_t nl = data.find('\n');
    const std::string_view part = data.substr(0, nl);
    if (!inLine) {
      current.text.clear();
      current.cut = false;
      current.number = ++number;
      inLine = true;
    }
    // Room is counted over the whole line, not per block. With keep 4, "abc" and then "def" from
    // the next block give "abcd" with cut set; a line of exactly 4 bytes is not cut.
    const std::size_t room =
        current.text.size() < keep ? keep - current.text.size() : 0;
    current.text.append(part.substr(0, room));
    if (part.size() > room) current.cut = true;
    // The line goes on in the next block, so inLine stays set.
    if (nl == std::string_view::npos) {
      data = {};
      return false;
    }
    data.remove_prefix(nl + 1);
    inLine = false;
    out = std::move(current);
    current = InputLine{};
    return true;
  }

  // At the end of the input: a last line without its line feed.
  bool Finish(InputLine& out) {
    // Input that ends in a line feed has no line open here, so no empty extra line comes out.
    if (!inLine) return false;
    inLine = false;
    out = std::move(current);
    current = InputLine{};
    return true;
  }
};

}  // namespace

int OpenInput(const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    return -1;
  }
  struct stat st {};
  // Checks the opened descriptor, not the path, so the answer holds for the very file that will be
  // read.
  if (::fstat(fd, &st) != 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    if (error)
      *error = path + " is " + KindOf(st.st_mode) + ", not a file to import";
    ::close(fd);
    return -1;
  }
  // A regular file never blocks; reads go on as usual.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The source keeps a view, not a copy: the bytes must outlive it.
LineSource LinesOf(std::string_view bytes, std::size_t keep) {
  auto splitter = std::make_shared<Splitter>();
  splitter->keep = keep;
  return [splitter, bytes](InputLine& line) mutable {
    // Feed must not get empty data, since it would open a line that Finish then gives out as an
    // empty one.
    while (!bytes.empty())
      if (splitter->Feed(bytes, line)) return true;
    return splitter->Finish(line);
  };
}

LineSource LinesOfFile(int fd, std::string* error, std::size_t keep) {
  struct State {
    Splitter splitter;
    std::vector<char> block = std::vector<char>(kBlock);
    std::string_view pending;
    bool ended = false;
  };
  // Shared so that copies of the returned function go on from the same place.
  auto state = std::make_shared<State>();
  state->splitter.keep = keep;
  return [state, fd, error](InputLine& line) {
    while (true) {
      // pending points into block, so it has to be used up before the next read overwrites it.
      while (!state->pending.empty())
        if (state->splitter.Feed(state->pending, line)) return true;
      if (state->ended) return state->splitter.Finish(line);
      const ssize_t n = ::read(fd, state->block.data(), state->block.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && error) *error = std::strerror(errno);
      // An error ends the lines just as the end of the file does, and an unfinished line is still
      // given out; *error tells the two apart.
      if (n <= 0) {
        state->ended = true;
        continue;
      }
      state->pending =
          std::string_view(state->block.data(), static_cast<std::size_t>(n));
    }
  };
}

bool ForEachRecordBlock(int fd, std::size_t recordSize,
                        const std::function<void(std::string_view)>& fn,
                        std::string* error) {
  // Rounds down to whole records: at 384 bytes each, 170 fit, a block of 65280 bytes. A record
  // larger than kBlock gets a block of its own size. recordSize must not be 0.
  const std::size_t records = kBlock / recordSize > 0 ? kBlock / recordSize : 1;
  std::vector<char> block(records * recordSize);
  std::size_t filled = 0;
  while (true) {
    // Short reads add up until the block is full, so no record is split between two calls of fn.
    // There is room left at each read, so 0 bytes means the end.
    const ssize_t n = ::read(fd, block.data() + filled, block.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (error) *error = std::strerror(errno);
      return false;
    }
    filled += static_cast<std::size_t>(n);
    if (n == 0 || filled == block.size()) {
      if (filled > 0) fn(std::string_view(block.data(), filled));
      if (n == 0) return true;
      filled = 0;
    }
  }
}

}  // namespace tmx::logger
