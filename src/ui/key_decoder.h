// Turns the bytes a terminal sends for keys into the program's key codes.
// Pure: no reading, no clock. The caller feeds what it read and, when an
// escape sequence stays unfinished for about 25 ms, calls Timeout().
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tmx {

struct KeyDecoder {
  // Decodes every complete key in bytes (after what is still buffered).
  void Feed(std::string_view bytes);
  // The next decoded key; false when none is ready.
  bool Next(int& key) {
    if (head == keys.size()) return false;
    key = keys[head++];
    if (head == keys.size()) {
      keys.clear();
      head = 0;
    }
    return true;
  }
  bool HasKey() const { return head != keys.size(); }
  // True while the start of a sequence waits for its remaining bytes.
  bool Pending() const { return !buffered.empty(); }
  // Nothing followed the buffered bytes in time: a lone ESC is the Esc key,
  // anything longer was an unfinished sequence and is dropped whole.
  void Timeout();
  // Drops decoded and buffered input alike.
  void Clear();

  std::string buffered;   // the unfinished tail of the input
  std::vector<int> keys;  // decoded keys, keys[head] is the next one
  std::size_t head = 0;
  bool afterCr = false;  // an LF right after a CR is the same Enter
};

}  // namespace tmx
