// Stream encoder: greedy matching through a hash of the next three bytes,
// at most 8 candidates per position. Every choice below is fixed by the
// format's writer algorithm, so that any faithful writer produces the same
// bytes for the same block; only the way the work is done is ours.
//
// State belongs to the call. The two 32768-entry tables live in storage of
// the calling thread (positions fit 16 bits, so 128 KiB per thread), which
// keeps each call free of allocation and any number of threads free to
// compress at once.

#include <cstring>

#include "archive/compression/write/bit_writer.h"
#include "archive/compression/byte_order.h"
#include "archive/compression/compressor.h"
#include "archive/compression/block_code.h"
#include "archive/compression/write/match_length.h"

namespace {

using tarn_codec::kLiteralBits;
using tarn_codec::kLongRefBits;
using tarn_codec::kMaxMatch;
using tarn_codec::kMinMatch;
using tarn_codec::kShortDistanceLimit;
using tarn_codec::kShortRefBits;

constexpr uint32_t kHashSize = 1u << 15;
constexpr uint32_t kHashMask = kHashSize - 1;
constexpr uint32_t kHashShift = 5;
constexpr uint32_t kMaxDistance = 32768 - 262;  // 32506
constexpr uint32_t kMaxChain = 8;
constexpr uint32_t kGoodEnough = 16;
constexpr uint32_t kMaxInsertLength = 5;

struct EncoderTables {
  uint16_t head[kHashSize];  // most recent position per hash; 0 = none
  uint16_t prev[kHashSize];  // previous position with the same hash, by position mod 32768
};

EncoderTables& TablesOfThisThread() {
  thread_local EncoderTables tables;
  return tables;
}

using tarn_codec::MatchLength;

class CStreamEncoder {
 public:
  CStreamEncoder(uint8_t* dest, uint16_t capacity, const uint8_t* source, uint16_t length)
      : m_bits(dest, capacity), m_pSource(source), m_dwRemaining(length),
        m_tables(TablesOfThisThread()) {
    std::memset(m_tables.head, 0, sizeof m_tables.head);
    if (length >= 2) m_dwHash = ((uint32_t{source[0]} << kHashShift) ^ source[1]) & kHashMask;
  }

  // Encodes until no more than `until` bytes remain. False: output full.
  bool Run(uint32_t until) {
    while (m_dwRemaining > until) {
      if (!Step()) return false;
    }
    return true;
  }

  uint32_t BytesWritten() const { return m_bits.BytesWritten(); }
  bool Finish() { return m_bits.Finish(); }

 private:
  // Enters position p; returns the previous head of its hash.
  uint32_t Insert(uint32_t p) {
    m_dwHash = ((m_dwHash << kHashShift) ^ m_pSource[p + 2]) & kHashMask;
    const uint32_t candidate = m_tables.head[m_dwHash];
    m_tables.prev[p & kHashMask] = static_cast<uint16_t>(candidate);
    m_tables.head[m_dwHash] = static_cast<uint16_t>(p);
    return candidate;
  }

  // Longest qualifying match for p, starting with `candidate`; sets
  // *matchStart and returns its length (2 when none qualifies).
  uint32_t Search(uint32_t p, uint32_t candidate, uint32_t* matchStart) {
    if (m_dwGoodEnough > m_dwRemaining) m_dwGoodEnough = m_dwRemaining;
    const uint8_t* const here = m_pSource + p;
    const uint32_t limit = m_dwRemaining < kMaxMatch ? m_dwRemaining : kMaxMatch;
    const uint32_t lowest = p > kMaxDistance ? p - kMaxDistance : 0;
    const uint32_t head4 = tarn_codec::Load32(here);
    uint32_t best = 2;
    uint32_t c = candidate;
    for (uint32_t visited = 1;; ++visited) {
      const uint8_t* const there = m_pSource + c;
      if (tarn_codec::Load32(there) == head4 && there[best] == here[best]) {
        const uint32_t length = MatchLength(there, here, limit);
        if (length > best) {
          best = length;
          *matchStart = c;
          if (length >= m_dwGoodEnough) break;
        }
      }
      if (visited == kMaxChain) break;
      c = m_tables.prev[c & kHashMask];
      if (c <= lowest) break;
    }
    return best;
  }

  bool Step() {
    const uint32_t p = m_dwPosition;
    uint32_t candidate = 0;
    if (m_dwRemaining >= 3) candidate = Insert(p);

    uint32_t length = 0;
    uint32_t matchStart = 0;
    // With only 3 bytes left the four-byte test cannot be made inside the
    // source, so no back-reference is emitted there.
    if (m_dwRemaining >= 4 && candidate != 0 && p - candidate <= kMaxDistance)
      length = Search(p, candidate, &matchStart);

    if (length >= kMinMatch) {
      const uint32_t distance = p - matchStart;
      const uint32_t m = length - kMinMatch;
      const bool ok = distance < kShortDistanceLimit
                          ? m_bits.Put((1u << 17) | (distance << 8) | m, kShortRefBits)
                          : m_bits.Put((distance << 8) | m, kLongRefBits);
      if (!ok) return false;
      m_dwRemaining -= length;
      if (length <= kMaxInsertLength && m_dwRemaining >= 3) {
        for (uint32_t q = p + 1; q < p + length; ++q) Insert(q);
      } else if (m_dwRemaining >= 2) {
        const uint32_t q = p + length;
        m_dwHash = ((uint32_t{m_pSource[q]} << kHashShift) ^ m_pSource[q + 1]) & kHashMask;
      }
      m_dwPosition = p + length;
      return true;
    }
    if (!m_bits.Put(0x100u | m_pSource[p], kLiteralBits)) return false;
    m_dwRemaining -= 1;
    m_dwPosition = p + 1;
    return true;
  }

  tarn_codec::CBitWriter m_bits;
  const uint8_t* m_pSource;
  uint32_t m_dwRemaining;
  EncoderTables& m_tables;
  uint32_t m_dwPosition = 0;
  uint32_t m_dwHash = 0;
  uint32_t m_dwGoodEnough = kGoodEnough;
};

}  // namespace

int CCompressor::EncodeStream(uint8_t* pDest, uint16_t& wCount, const uint8_t* pSource,
                              uint16_t wLength) {
  if (pDest == nullptr || (pSource == nullptr && wLength != 0)) return CODEC_OUTPUT_FULL;
  const uint32_t length = wLength;
  const uint32_t boundary = 2 * (length / 3);
  const uint32_t allowance = length - boundary;

  CStreamEncoder encoder(pDest, wCount, pSource, wLength);
  if (!encoder.Run(boundary)) return CODEC_OUTPUT_FULL;
  // Data that has not shrunk to a third of its size by now will not pay for
  // the rest of the work.
  if (encoder.BytesWritten() > allowance) return CODEC_INCOMPRESSIBLE;
  if (!encoder.Run(0)) return CODEC_OUTPUT_FULL;
  if (!encoder.Finish()) return CODEC_OUTPUT_FULL;
  wCount = static_cast<uint16_t>(encoder.BytesWritten());
  return CODEC_OK;
}
