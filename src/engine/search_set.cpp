#include "engine/search_set.h"

#include <algorithm>
#include <cstring>
#include <deque>

namespace tmx {

namespace {

// Beyond this many cells (4 bytes each) the table would cost more memory
// than the run may use; only strings made by hand get there.
constexpr std::size_t kMaxCells = std::size_t{1} << 20;
constexpr std::uint32_t kEnds = 0x80000000u;

}  // namespace

void BuildSearchSet(const std::vector<std::string>& strings, SearchSet& set) {
  set.strings = strings;
  set.classOf.fill(0);
  set.classes = 1;
  std::size_t total = 0;
  for (const std::string& s : strings) {
    total += s.size();
    for (unsigned char c : s) {
      if (set.classOf[c] == 0)
        set.classOf[c] = static_cast<std::uint8_t>(set.classes++);
    }
  }
  set.next.clear();
  set.found.clear();
  set.dense = set.classes < 256 &&
              (total + 1) * static_cast<std::size_t>(set.classes) <= kMaxCells;
  if (!set.dense) return;
  const std::size_t k = static_cast<std::size_t>(set.classes);
  // The trie; 0 is "no edge" until the failure links fill the table in.
  set.next.assign(k, 0);
  set.found.assign(1, 0);
  for (std::size_t i = 0; i < strings.size(); ++i) {
    std::uint32_t s = 0;
    for (unsigned char c : strings[i]) {
      std::uint32_t& edge = set.next[s * k + set.classOf[c]];
      if (edge == 0) {
        edge = static_cast<std::uint32_t>(set.found.size());
        set.found.push_back(0);
        set.next.resize(set.next.size() + k, 0);
      }
      s = set.next[s * k + set.classOf[c]];
    }
    set.found[s] |= std::uint32_t{1} << i;
  }
  std::vector<std::uint32_t> fail(set.found.size(), 0);
  std::deque<std::uint32_t> queue;
  for (std::size_t c = 0; c < k; ++c) {
    if (set.next[c] != 0) queue.push_back(set.next[c]);
  }
  while (!queue.empty()) {
    const std::uint32_t s = queue.front();
    queue.pop_front();
    set.found[s] |= set.found[fail[s]];
    for (std::size_t c = 0; c < k; ++c) {
      std::uint32_t& edge = set.next[s * k + c];
      const std::uint32_t viaFail = set.next[fail[s] * k + c];
      if (edge != 0) {
        fail[edge] = viaFail;
        queue.push_back(edge);
      } else {
        edge = viaFail;
      }
    }
  }
  // Offsets into the table instead of state numbers, with the top bit set
  // where some string ends: the search then needs one load a byte.
  for (std::uint32_t& edge : set.next) {
    edge = edge * static_cast<std::uint32_t>(k) |
           (set.found[edge] != 0 ? kEnds : 0);
  }
}

std::uint32_t FindStrings(const SearchSet& set, std::string_view text) {
  std::uint32_t mask = 0;
  if (!set.dense) {
    for (std::size_t i = 0; i < set.strings.size(); ++i) {
      if (text.find(set.strings[i]) != std::string_view::npos)
        mask |= std::uint32_t{1} << i;
    }
    return mask;
  }
  const std::uint32_t* next = set.next.data();
  const std::uint32_t* found = set.found.data();
  const std::uint8_t* cls = set.classOf.data();
  const std::uint32_t k = static_cast<std::uint32_t>(set.classes);
  std::uint32_t at = 0;
  for (unsigned char c : text) {
    const std::uint32_t m = next[at + cls[c]];
    at = m & ~kEnds;
    if (m & kEnds) mask |= found[at / k];
  }
  return mask;
}

void StartSearchStream(SearchStream& m, const SearchSet& set) {
  m.set = &set;
  m.position = 0;
  m.at = 0;
  m.mask = m.maskSolid = 0;
  m.tail.clear();
  m.firstEnd.fill(-1);
}

void FeedSearchStream(SearchStream& m, std::string_view piece) {
  const SearchSet& set = *m.set;
  if (set.dense) {
    const std::uint32_t k = static_cast<std::uint32_t>(set.classes);
    const char* p = piece.data();
    const std::size_t n = piece.size();
    // Runs of NUL bytes (a sparse file) leave the start state as it is and
    // are no part of the normalised text: skipped a word at a time.
    const bool skipNul = set.classOf[0] == 0;
    for (std::size_t i = 0; i < n;) {
      if (m.at == 0 && skipNul && i + 8 <= n) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w == 0) {
          i += 8;
          continue;
        }
      }
      const unsigned char c = static_cast<unsigned char>(p[i++]);
      const std::uint32_t e = set.next[m.at + set.classOf[c]];
      m.at = e & ~kEnds;
      if (e & kEnds) m.mask |= set.found[m.at / k];
      if (c != ' ' && c != 0) m.maskSolid = m.mask;
    }
  } else {
    // An occurrence that ends in this piece starts at most longest - 1
    // bytes before it.
    std::size_t longest = 0;
    for (const std::string& s : set.strings)
      longest = std::max(longest, s.size());
    std::string window = m.tail;
    window.append(piece);
    const std::int64_t base =
        m.position - static_cast<std::int64_t>(m.tail.size());
    for (std::size_t i = 0; i < set.strings.size(); ++i) {
      if (m.firstEnd[i] >= 0) continue;
      const std::size_t at = window.find(set.strings[i]);
      if (at != std::string::npos) {
        m.firstEnd[i] =
            base + static_cast<std::int64_t>(at + set.strings[i].size());
      }
    }
    const std::size_t keep =
        std::min(window.size(), longest > 0 ? longest - 1 : 0);
    m.tail.assign(window, window.size() - keep, keep);
  }
  m.position += static_cast<std::int64_t>(piece.size());
}

std::uint32_t SearchStreamFound(const SearchStream& m, std::int64_t length) {
  if (m.set == nullptr) return 0;
  if (m.set->dense) return m.maskSolid;
  std::uint32_t mask = 0;
  for (std::size_t i = 0; i < m.set->strings.size(); ++i) {
    if (m.firstEnd[i] >= 0 && m.firstEnd[i] <= length)
      mask |= std::uint32_t{1} << i;
  }
  return mask;
}

void TakeSearchPiece(void* context, std::string_view piece) {
  FeedSearchStream(*static_cast<SearchStream*>(context), piece);
}

}  // namespace tmx
