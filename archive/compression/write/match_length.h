#pragma once
// Length of the common run of two places in one source, compared eight
// bytes at a time. Shared by the block writers.
#include <cstdint>

#include "archive/compression/byte_order.h"

namespace tarn_codec {

// Number of equal bytes at a and b, at most limit; both a + limit and
// b + limit lie inside the source.
inline uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
  uint32_t n = 0;
  while (n + 8 <= limit) {
    const uint64_t diff = Load64(a + n) ^ Load64(b + n);
    if (diff != 0) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
      return n + static_cast<uint32_t>(__builtin_clzll(diff) >> 3);
#else
      return n + static_cast<uint32_t>(__builtin_ctzll(diff) >> 3);
#endif
    }
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

}  // namespace tarn_codec
