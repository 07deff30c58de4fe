#pragma once
// The five property bytes that head every raw LZMA stream of the format:
// one byte (pb * 5 + lp) * 9 + lc, then the dictionary size, 32-bit
// little-endian. The reader's memory is the dictionary (at most the
// stream's decoded length) plus the probability tables, so the dictionary
// is what a reader bounds.
#include <cstdint>

namespace tarn_codec {

constexpr uint32_t LZMA_PROPERTIES_SIZE = 5;
// The largest dictionary a reader accepts: the stub runs in a 32-bit
// process, where 64 MiB in one piece is still reliably had.
constexpr uint32_t LZMA_DICTIONARY_LIMIT = 64u << 20;
constexpr uint32_t LZMA_DICTIONARY_MIN = 4096;
// lc + lp above 4 makes the tables large for nothing; liblzma refuses it.
constexpr uint32_t LZMA_LITERAL_BITS_LIMIT = 4;

struct LzmaProperties {
  uint8_t lc = 3;  // literal context bits
  uint8_t lp = 0;  // literal position bits
  uint8_t pb = 2;  // position bits
  uint32_t dictionary = 8u << 20;
};

inline void EncodeLzmaProperties(const LzmaProperties& p, uint8_t out[LZMA_PROPERTIES_SIZE]) {
  out[0] = static_cast<uint8_t>((p.pb * 5 + p.lp) * 9 + p.lc);
  for (int i = 0; i < 4; ++i) out[1 + i] = static_cast<uint8_t>(p.dictionary >> (8 * i));
}

// False for a first byte that names no lc/lp/pb (225 and above) or one
// with lc + lp above the limit.
inline bool DecodeLzmaProperties(const uint8_t in[LZMA_PROPERTIES_SIZE], LzmaProperties& p) {
  uint32_t d = in[0];
  if (d >= 9 * 5 * 5) return false;
  p.lc = static_cast<uint8_t>(d % 9);
  d /= 9;
  p.lp = static_cast<uint8_t>(d % 5);
  p.pb = static_cast<uint8_t>(d / 5);
  if (p.lc + p.lp > LZMA_LITERAL_BITS_LIMIT) return false;
  p.dictionary = 0;
  for (int i = 0; i < 4; ++i) p.dictionary |= uint32_t{in[1 + i]} << (8 * i);
  return true;
}

// The dictionary worth declaring for a stream of length bytes: the wanted
// one, but no larger than the stream needs (2^n or 3 * 2^(n-1) bytes, the
// sizes the coders step through).
inline uint32_t LzmaDictionaryFor(uint64_t length, uint32_t wanted) {
  const uint64_t target = length < wanted ? length : wanted;
  uint64_t size = LZMA_DICTIONARY_MIN;
  while (size < target) size = (size & (size - 1)) == 0 ? size + size / 2 : size / 3 * 4;
  return static_cast<uint32_t>(size < wanted ? size : wanted);
}

}  // namespace tarn_codec
