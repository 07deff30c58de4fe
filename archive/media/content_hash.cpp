/*
 * Folds a byte stream into four lanes, with whole words going to lanes 0, 1, 2, 3 in turn. Update
 * first completes a word left over from the last call, then mixes whole words and keeps the tail
 * pending. Finish folds lanes, tail and length into one value without changing the state, so more
 * data may follow.
 */
#include "archive/media/content_hash.h"

#include <cstring>

namespace {
constexpr uint64_t kMultiplier1 = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kMultiplier2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kFinalMultiplier = 0xFF51AFD7ED558CCDull;

// n must be 1 to 63, since a shift by 64 is undefined.
uint64_t RotateLeft(uint64_t v, unsigned n) { return (v << n) | (v >> (64 - n)); }

// The library runs on little-endian hosts only (records are read the same way).
uint64_t LoadLittleEndian(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

uint64_t MixInto(uint64_t lane, uint64_t word) { return RotateLeft(lane ^ (word * kMultiplier1), 29) * kMultiplier2; }
}  // namespace

void CContentHash::MixWord(uint64_t word) {
  m_aLanes[m_nLane] = MixInto(m_aLanes[m_nLane], word);
  m_nLane = (m_nLane + 1) & 3;
}

void CContentHash::Update(const void* data, size_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  m_qwLength += length;
  while (length > 0 && m_nPending != 0) {
    m_qwPending |= uint64_t{*p++} << (8 * m_nPending);
    --length;
    if (++m_nPending == 8) {
      MixWord(m_qwPending);
      m_qwPending = 0;
      m_nPending = 0;
    }
  }
  // The block loop below starts at lane 0. After five words m_nLane is 1, so up to three words go
  // singly first.
  for (; length >= 8 && m_nLane != 0; p += 8, length -= 8) MixWord(LoadLittleEndian(p));
  // In locals: the byte pointer could alias the members, which would make
  // the compiler store and reload every lane.
  uint64_t l0 = m_aLanes[0], l1 = m_aLanes[1], l2 = m_aLanes[2], l3 = m_aLanes[3];
  for (; length >= 32; p += 32, length -= 32) {
    l0 = MixInto(l0, LoadLittleEndian(p));
    l1 = MixInto(l1, LoadLittleEndian(p + 8));
    l2 = MixInto(l2, LoadLittleEndian(p + 16));
    l3 = MixInto(l3, LoadLittleEndian(p + 24));
  }
  m_aLanes[0] = l0, m_aLanes[1] = l1, m_aLanes[2] = l2, m_aLanes[3] = l3;
  for (; length >= 8; p += 8, length -= 8) MixWord(LoadLittleEndian(p));
  for (; length > 0; --length) m_qwPending |= uint64_t{*p++} << (8 * m_nPending++);
}

uint64_t CContentHash::Finish() const {
  uint64_t h = m_aLanes[0];
  for (unsigned i = 1; i < 4; ++i) h = RotateLeft(h, 17) ^ m_aLanes[i], h *= kMultiplier2;
  if (m_nPending != 0) h = MixInto(h, m_qwPending);
  // The length tells apart tails that pend as the same word, such as one byte 'a' and 'a' followed
  // by a zero byte.
  h ^= m_qwLength * kMultiplier2;
  h ^= h >> 33;
  h *= kFinalMultiplier;
  h ^= h >> 33;
  return h;
}
