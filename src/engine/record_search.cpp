#include "engine/record_search.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstring>

namespace tmx {

// The first and the last character of the search are compared at 16 places
// at once; only where both match is the rest compared.
bool RecordContains(std::string_view text, std::string_view search) {
  const size_t n = search.size();
  if (n == 0) return true;
  if (n > text.size()) return false;
  const char* t = text.data();
  const char* s = search.data();
  const size_t places = text.size() - n + 1;
  auto matchesAt = [&](size_t i) {
    return t[i] == s[0] && t[i + n - 1] == s[n - 1] &&
           std::memcmp(t + i, s, n) == 0;
  };
#if defined(__SSE2__)
  if (places >= 16) {
    const __m128i first = _mm_set1_epi8(s[0]);
    const __m128i last = _mm_set1_epi8(s[n - 1]);
    auto anyAt = [&](size_t i) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
      __m128i b =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + n - 1));
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
      for (; mask != 0; mask &= mask - 1) {
        if (std::memcmp(t + i + __builtin_ctz(mask), s, n) == 0) return true;
      }
      return false;
    };
    for (size_t i = 0; i + 16 <= places; i += 16) {
      if (anyAt(i)) return true;
    }
    // The last 16 places once more, overlapping, instead of a slow tail.
    return places % 16 != 0 && anyAt(places - 16);
  }
#endif
  for (size_t i = 0; i < places; ++i) {
    if (matchesAt(i)) return true;
  }
  return false;
}

}  // namespace tmx
