// Stream decoder. All state lives in locals of one call, so calls on any
// number of threads cannot disturb each other.
//
// Bits are addressed by their position in the stream: the next 32 bits are
// taken from the word holding the position and the one after, with one
// shift, so no bit buffer has to be carried from symbol to symbol. Instead
// of masking the last word's padding away, the decoder counts the data bits:
// a symbol that would need more bits than remain is cut off
// (CODEC_MALFORMED), so padding bits never influence the output whatever
// their value.

#include <cstring>

#include "archive/compression/byte_order.h"
#include "archive/compression/block_code.h"
#include "archive/compression/compressor.h"

namespace {

using namespace tarn_codec;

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

// CopyMatch for the fast loop, where at least 274 bytes of room remain: the
// chunk overshoot needs no check.
inline void CopyMatchFast(uint8_t* out, uint32_t dist, uint32_t len) {
  const uint8_t* src = out - dist;
  if (dist >= 16) {
    std::memcpy(out, src, 16);
    for (uint32_t i = 16; i < len; i += 16) std::memcpy(out + i, src + i, 16);
  } else if (dist >= 8) {
    std::memcpy(out, src, 8);
    for (uint32_t i = 8; i < len; i += 8) std::memcpy(out + i, src + i, 8);
  } else if (dist == 1) {
    std::memset(out, *src, len);
  } else {
    for (uint32_t i = 0; i < len; ++i) out[i] = src[i];
  }
}

// The next 32 stream bits from bit position `bit`, from the word holding it
// and the one after (zero past the last word). Bits past the data are
// caught by the caller's count, so padding never needs masking.
inline uint32_t PeekSlow(const uint8_t* stream, uint32_t words, uint32_t bit) {
  const uint32_t k = bit >> 5;
  const uint64_t hi = tarn_codec::LoadLE32(stream + 4 * k);
  const uint64_t lo = k + 1 < words ? tarn_codec::LoadLE32(stream + 4 * (k + 1)) : 0;
  return static_cast<uint32_t>(((hi << 32 | lo) << (bit & 31)) >> 32);
}

// Same, when the word after the one holding `bit` is known to exist: one
// 8-byte load, halves swapped so the earlier word is on top.
inline uint32_t PeekFast(const uint8_t* stream, uint32_t bit) {
  uint64_t v = tarn_codec::LoadLE64(stream + 4 * (bit >> 5));
  v = (v << 32) | (v >> 32);
  return static_cast<uint32_t>((v << (bit & 31)) >> 32);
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
  // Data bits in the stream; the padding of the last word is excluded, so a
  // last word with padding 32 contributes nothing.
  const uint32_t totalBits = 32 * words - padding;
  uint32_t bit = 0;

  uint8_t* const outStart = pDest;
  uint8_t* out = pDest;
  uint8_t* const outEnd = pDest == nullptr ? pDest : pDest + wCount;

  // Fast loop: every symbol that starts here ends inside the data bits, the
  // 8-byte peek stays inside the stream, and the output has room for the
  // longest copy with its chunk overshoot, so none of that is checked.
  const uint32_t fastBits = totalBits >= kLongRefBits ? totalBits - kLongRefBits : 0;
  const uint32_t peekBits = 32 * (words - 1);
  constexpr size_t kFastRoom = ((kMaxMatch + 15) & ~15u) + 2;
  while (bit <= fastBits && bit < peekBits && static_cast<size_t>(outEnd - out) >= kFastRoom) {
    uint32_t top = PeekFast(pStream, bit);
    if (top & 0x80000000u) {
      *out++ = static_cast<uint8_t>(top >> 23);
      bit += kLiteralBits;
      top <<= kLiteralBits;
      if (top & 0x80000000u) {  // a second literal still lies within the 26 checked bits
        *out++ = static_cast<uint8_t>(top >> 23);
        bit += kLiteralBits;
      }
      continue;
    }
    uint32_t dist;
    uint32_t len;
    if (top & 0x40000000u) {
      dist = (top >> 21) & 0x1FFu;
      len = ((top >> 13) & 0xFFu) + kMinMatch;
      bit += kShortRefBits;
    } else {
      dist = (top >> 14) & 0xFFFFu;
      len = ((top >> 6) & 0xFFu) + kMinMatch;
      bit += kLongRefBits;
    }
    // No writer emits these; refusing them keeps every read inside the
    // bytes this call has produced.
    if (dist - 1 >= static_cast<uint32_t>(out - outStart)) return CODEC_MALFORMED;
    CopyMatchFast(out, dist, len);
    out += len;
  }

  // Careful loop for the rest: each symbol is checked against the data bits
  // left and the output room.
  while (bit < totalBits) {
    const uint32_t left = totalBits - bit;
    const uint32_t top = PeekSlow(pStream, words, bit);
    if (top & 0x80000000u) {
      if (left < kLiteralBits) return CODEC_MALFORMED;
      if (out == outEnd) return CODEC_OUTPUT_FULL;
      *out++ = static_cast<uint8_t>(top >> 23);
      bit += kLiteralBits;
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
    bit += bits;
    if (dist == 0 || dist > static_cast<uint32_t>(out - outStart)) return CODEC_MALFORMED;
    if (len > static_cast<uint32_t>(outEnd - out)) return CODEC_OUTPUT_FULL;
    CopyMatch(out, dist, len, outEnd);
    out += len;
  }
  wCount = static_cast<uint16_t>(out - outStart);
  return CODEC_OK;
}
