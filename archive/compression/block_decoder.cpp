// Stream decoder. All state lives in locals of one call, so calls on any
// number of threads cannot disturb each other.
//
// The bit reader keeps up to 64 bits, most significant first, in a 64-bit
// buffer and tops it up one stream word at a time whenever fewer than 32
// bits are left; the longest symbol is 26 bits, so after a top-up one whole
// symbol can be taken without looking at the input again. Instead of masking
// the last word's padding away, the decoder counts the data bits left: a
// symbol that would need more bits than remain is cut off (CODEC_MALFORMED),
// so padding bits never influence the output whatever their value.

#include <cstring>

#include "archive/compression/byte_order.h"
#include "archive/compression/compressor.h"

namespace {

constexpr uint32_t kLiteralBits = 9;     // 1 + 8
constexpr uint32_t kShortRefBits = 19;   // 2 + 9 + 8
constexpr uint32_t kLongRefBits = 26;    // 2 + 16 + 8
constexpr uint32_t kMinMatch = 3;
constexpr uint32_t kMaxPadding = 32;

// Copies a back-reference of len bytes from dist bytes back. Bytes written
// earlier in the same copy are read again when len > dist, as the format
// requires; the wide paths are only taken where each chunk reads bytes that
// are already final, and where the chunk overshoot stays inside the buffer.
inline void CopyMatch(uint8_t* out, uint32_t dist, uint32_t len, const uint8_t* outEnd) {
  const uint8_t* src = out - dist;
  const size_t room = static_cast<size_t>(outEnd - out);
  if (dist >= 16 && room >= ((len + 15) & ~15u)) {
    for (uint32_t i = 0; i < len; i += 16) std::memcpy(out + i, src + i, 16);
    return;
  }
  if (dist >= 8 && room >= ((len + 7) & ~7u)) {
    for (uint32_t i = 0; i < len; i += 8) std::memcpy(out + i, src + i, 8);
    return;
  }
  if (dist == 1) {
    std::memset(out, *src, len);
    return;
  }
  if (dist >= len) {
    std::memcpy(out, src, len);
    return;
  }
  for (uint32_t i = 0; i < len; ++i) out[i] = src[i];
}

}  // namespace

int CCompressor::DecodeStream(uint8_t* pDest, uint16_t& wCount, const uint8_t* pStream,
                              uint16_t wStreamLength) {
  const uint32_t streamLength = wStreamLength;
  // A valid stream is 4 * N + 1 bytes with N >= 1 (a lone padding byte
  // carries no word at all).
  if (pStream == nullptr || streamLength < 5 || streamLength % 4 != 1) return CODEC_MALFORMED;
  const uint32_t padding = pStream[streamLength - 1];
  if (padding > kMaxPadding) return CODEC_MALFORMED;

  const uint32_t words = (streamLength - 1) / 4;
  const uint8_t* in = pStream;
  const uint8_t* const inEnd = pStream + 4 * words;
  // Data bits not yet consumed; the padding of the last word is excluded.
  uint32_t left = 32 * words - padding;

  uint8_t* const outStart = pDest;
  uint8_t* out = pDest;
  uint8_t* const outEnd = pDest == nullptr ? pDest : pDest + wCount;

  uint64_t buffer = 0;  // unread bits, most significant first
  uint32_t avail = 0;   // bits in the buffer (may include padding at the end)

  while (left > 0) {
    if (avail < 32 && in != inEnd) {
      buffer |= static_cast<uint64_t>(tarn_codec::LoadLE32(in)) << (32 - avail);
      in += 4;
      avail += 32;
    }
    // Here avail >= 32, or every remaining data bit is in the buffer; bits
    // past avail read as zero and are caught by the check against left.
    const uint32_t top = static_cast<uint32_t>(buffer >> 32);
    if (top & 0x80000000u) {
      if (left < kLiteralBits) return CODEC_MALFORMED;
      if (out == outEnd) return CODEC_OUTPUT_FULL;
      *out++ = static_cast<uint8_t>(top >> 23);
      buffer <<= kLiteralBits;
      avail -= kLiteralBits;
      left -= kLiteralBits;
      continue;
    }
    uint32_t dist;
    uint32_t len;
    uint32_t bits;
    if (top & 0x40000000u) {
      dist = (top >> 21) & 0x1FFu;
      len = ((top >> 13) & 0xFFu) + kMinMatch;
      bits = kShortRefBits;
    } else {
      dist = (top >> 14) & 0xFFFFu;
      len = ((top >> 6) & 0xFFu) + kMinMatch;
      bits = kLongRefBits;
    }
    if (left < bits) return CODEC_MALFORMED;
    buffer <<= bits;
    avail -= bits;
    left -= bits;
    // No writer emits these; refusing them keeps every read inside the
    // bytes this call has produced.
    if (dist == 0 || dist > static_cast<uint32_t>(out - outStart)) return CODEC_MALFORMED;
    if (len > static_cast<uint32_t>(outEnd - out)) return CODEC_OUTPUT_FULL;
    CopyMatch(out, dist, len, outEnd);
    out += len;
  }
  wCount = static_cast<uint16_t>(out - outStart);
  return CODEC_OK;
}
