// The machine's memory-read floor for a log held in the page cache: N
// threads side by side, each pread-ing its own slice of the file a megabyte
// at a time and doing nothing else. No report can read the log faster.
//
//   tmx_read_floor FILE [READERS]   (default: every processor)
//
// Prints the best of five runs in the form the other benchmarks use.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

void ReadSlice(int fd, off_t from, off_t to) {
  std::vector<char> buffer(std::size_t{1} << 20);
  for (off_t at = from; at < to;) {
    const ssize_t n = ::pread(
        fd, buffer.data(),
        static_cast<std::size_t>(std::min<off_t>(to - at, off_t{1} << 20)), at);
    if (n <= 0) return;
    at += n;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [READERS]\n", argv[0]);
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  const off_t length = ::lseek(fd, 0, SEEK_END);
  const int readers =
      argc > 2 ? std::max(1, std::atoi(argv[2]))
               : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  double best = 1e30;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int r = 0; r < readers; ++r) {
      threads.emplace_back(ReadSlice, fd, length * r / readers,
                           length * (r + 1) / readers);
    }
    for (std::thread& t : threads) t.join();
    best = std::min(best, std::chrono::duration<double>(
                              std::chrono::steady_clock::now() - start)
                              .count());
  }
  std::printf("memory-read floor, %d readers: %.0f MB in %.3f s: %.0f MB/s\n",
              readers, static_cast<double>(length) / 1e6, best,
              static_cast<double>(length) / 1e6 / best);
  ::close(fd);
  return 0;
}
