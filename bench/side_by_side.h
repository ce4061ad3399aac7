// What the floor benchmarks share: N threads timed side by side, and the
// read that makes the floor (a thread pread-ing its slice a megabyte at a
// time and doing nothing else).
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace bench {

// Seconds from starting n threads running work(i) to the last one's end,
// best of five.
template <typename F>
double SideBySide(int n, F&& work) {
  double best = 1e30;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i) threads.emplace_back(work, i);
    for (std::thread& t : threads) t.join();
    best = std::min(best, std::chrono::duration<double>(
                              std::chrono::steady_clock::now() - start)
                              .count());
  }
  return best;
}

inline void ReadSlice(int fd, off_t from, off_t to) {
  std::vector<char> buffer(std::size_t{1} << 20);
  for (off_t at = from; at < to;) {
    const ssize_t n = ::pread(
        fd, buffer.data(),
        static_cast<std::size_t>(std::min<off_t>(to - at, off_t{1} << 20)), at);
    if (n <= 0) return;
    at += n;
  }
}

}  // namespace bench
