/*
 * Turns bytes into a stream of 32-bit words closed by a padding count, and back again, with simple
 * loops that tests use as a yardstick. The encoder hashes three bytes at a position, tries up to
 * eight earlier positions for the longest match and sends literals or references through Writer,
 * which fills each word from the top bit down. The decoder reads the same fields back and rebuilds
 * the bytes. Encoder calls share two static tables, so one must finish before another starts.
 */
#include "tests/compression/reference_codec.h"

#include <cstring>

namespace codec_test {
namespace {

struct Writer {
  std::vector<uint8_t>& out;
  uint32_t capacity;
  uint32_t word = 0;
  uint32_t freeBits = 32;
  bool full = false;

  void WriteWord() {
    if (capacity - out.size() < 4) {
      full = true;
      return;
    }
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>(word >> s));
  }
  // A field that does not fit is split: with 4 bits free, a 9-bit field puts its top 4 here and
  // its other 5 at the top of the next word, leaving 27 free. A word filled exactly stays pending
  // until the next Put or the closing WriteWord.
  void Put(uint32_t value, uint32_t k) {
    if (full) return;
    if (k <= freeBits) {
      word |= value << (freeBits - k);  // freeBits - k < 32 here
      freeBits -= k;
      return;
    }
    const uint32_t low = k - freeBits;
    word |= value >> low;
    WriteWord();
    word = (value & ((1u << low) - 1)) << (32 - low);
    freeBits = 32 - low;
  }
};

}  // namespace

int ReferenceEncode(const uint8_t* src, uint16_t length, uint16_t capacity,
                    std::vector<uint8_t>& stream) {
  static std::vector<uint32_t> head(32768), prev(32768);
  stream.clear();
  Writer w{stream, capacity};
  // prev may keep old entries, since a slot is read only for a position already entered in this
  // call.
  std::fill(head.begin(), head.end(), 0);
  uint32_t remaining = length, p = 0, good = 16;
  uint32_t hash = length >= 2 ? ((src[0] << 5) ^ src[1]) & 0x7FFF : 0;
  // For 16384 bytes the boundary is 10922: the first pass covers 5462 bytes and gives up if the
  // words written so far exceed 5462 bytes.
  const uint32_t boundary = 2 * (length / 3);
  const uint32_t allowance = length - boundary;
  // Needs hash to hold src[q] and src[q + 1] already; older bytes have been shifted out of its 15
  // bits. A returned 0 means no candidate, which is why position 0 is never matched.
  auto enter = [&](uint32_t q) {
    hash = ((hash << 5) ^ src[q + 2]) & 0x7FFF;
    const uint32_t cand = head[hash];
    prev[q % 32768] = cand;
    head[hash] = q;
    return cand;
  };
  for (int pass = 0; pass < 2; ++pass) {
    while (pass == 0 ? remaining > boundary : remaining > 0) {
      uint32_t cand = 0;
      if (remaining >= 3) cand = enter(p);
      uint32_t matchLen = 0, matchStart = 0;
      if (remaining > 3 && cand != 0 && p - cand <= 32506) {
        if (good > remaining) good = remaining;
        uint32_t best = 2;
        uint32_t c = cand;
        for (int visited = 0; visited < 8; ++visited) {
          if (visited > 0) {
            c = prev[c % 32768];
            // Stricter than the test on the first candidate: at p = 40000 the first may be 7494,
            // distance 32506, but a later one must be above it. It also stops at the 0 that ends a
            // chain.
            const uint32_t lowest = p > 32506 ? p - 32506 : 0;
            if (!(c > lowest)) break;
          }
          if (std::memcmp(src + c, src + p, 4) == 0 && src[c + best] == src[p + best]) {
            uint32_t n = 0;
            while (n < 258 && n < remaining && src[c + n] == src[p + n]) ++n;
            if (n > best) {
              best = n;
              matchStart = c;
              if (n >= good) break;
            }
          }
        }
        matchLen = best < remaining ? best : remaining;
      }
      if (matchLen >= 3) {
        const uint32_t d = p - matchStart;
        w.Put(0, 1);
        if (d < 512) {
          w.Put(1, 1);
          w.Put(d, 9);
        } else {
          w.Put(0, 1);
          w.Put(d, 16);
        }
        w.Put(matchLen - 3, 8);
        remaining -= matchLen;
        // Entering the inner positions also leaves hash ready for the next one; the other branch
        // has to rebuild it from two bytes.
        if (matchLen <= 5 && remaining >= 3) {
          for (uint32_t q = p + 1; q < p + matchLen; ++q) enter(q);
        } else if (remaining >= 2) {
          hash = ((src[p + matchLen] << 5) ^ src[p + matchLen + 1]) & 0x7FFF;
        }
        p += matchLen;
      } else {
        w.Put(1, 1);
        w.Put(src[p], 8);
        remaining -= 1;
        p += 1;
      }
      if (w.full) return 1;
    }
    if (pass == 0 && stream.size() > allowance) return 4;
  }
  // Written even when empty, so an empty source gives four zero bytes and padding 32.
  w.WriteWord();
  if (w.full || stream.size() == capacity) return 1;
  stream.push_back(static_cast<uint8_t>(w.freeBits));
  return 0;
}

int ReferenceDecode(const uint8_t* stream, uint16_t length, uint16_t capacity,
                    std::vector<uint8_t>& output) {
  output.clear();
  const uint32_t L = length;
  if (L == 0 || L % 4 != 1 || L == 1) return 3;
  const uint32_t P = stream[L - 1];
  if (P > 32) return 3;
  auto mask = [](uint32_t n) { return n == 32 ? 0xFFFFFFFFu : (1u << n) - 1; };
  auto load = [&](uint32_t at) {
    return stream[at] | stream[at + 1] << 8 | stream[at + 2] << 16 | uint32_t{stream[at + 3]} << 24;
  };
  uint32_t buffer = load(0), unread = 32, next = 4, toLoad = L - 5;
  if (toLoad == 0) {
    buffer = P == 32 ? 0 : buffer >> P;
    unread = 32 - P;
  }
  bool bad = false;
  auto read = [&](uint32_t k) -> uint32_t {
    if (bad) return 0;
    uint32_t v;
    if (unread >= k) {
      v = (buffer >> (unread - k)) & mask(k);
      unread -= k;
    } else {
      const uint32_t need = k - unread;
      v = (buffer & mask(unread)) << need;
      if (toLoad == 0) {
        bad = true;
        return 0;
      }
      buffer = load(next);
      next += 4;
      toLoad -= 4;
      unread = 32;
      if (toLoad == 0) {
        buffer = P == 32 ? 0 : buffer >> P;
        unread = 32 - P;
      }
      if (unread < need) {  // the last word has fewer bits than still needed
        bad = true;
        return 0;
      }
      v |= (buffer >> (unread - need)) & mask(need);
      unread -= need;
    }
    buffer &= mask(unread);
    return v;
  };
  // A last word with padding 32 holds no data: the stream ends before it.
  while (unread > 0 || toLoad > 4 || (toLoad == 4 && P < 32)) {
    if (read(1)) {
      const uint32_t v = read(8);
      if (bad) return 3;
      if (output.size() == capacity) return 1;
      output.push_back(static_cast<uint8_t>(v));
      continue;
    }
    const uint32_t d = read(1) ? read(9) : read(16);
    const uint32_t len = read(8) + 3;
    if (bad) return 3;
    if (d == 0 || d > output.size()) return 3;
    if (output.size() + len > capacity) return 1;
    // Byte by byte, so a copy may read what it has just written: "abca" with distance 3 and length
    // 5 becomes "abcabcabc".
    for (uint32_t i = 0; i < len; ++i) output.push_back(output[output.size() - d]);
  }
  return 0;
}

}  // namespace codec_test
