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
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "side_by_side.h"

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
  const double best = bench::SideBySide(readers, [&](int r) {
    bench::ReadSlice(fd, length * r / readers, length * (r + 1) / readers);
  });
  std::printf("memory-read floor, %d readers: %.0f MB in %.3f s: %.0f MB/s\n",
              readers, static_cast<double>(length) / 1e6, best,
              static_cast<double>(length) / 1e6 / best);
  ::close(fd);
  return 0;
}
