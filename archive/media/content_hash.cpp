#include "archive/media/content_hash.h"

#include <cstring>

namespace {
constexpr uint64_t kMultiplier1 = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kMultiplier2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kFinalMultiplier = 0xFF51AFD7ED558CCDull;

uint64_t RotateLeft(uint64_t v, unsigned n) { return (v << n) | (v >> (64 - n)); }

uint64_t LoadLittleEndian(const uint8_t* p) {
  uint64_t v = 0;
  for (unsigned i = 0; i < 8; ++i) v |= uint64_t{p[i]} << (8 * i);
  return v;
}
}  // namespace

void CContentHash::Mix(uint64_t word) {
  m_qwState = RotateLeft(m_qwState ^ (word * kMultiplier1), 29) * kMultiplier2;
}

void CContentHash::Update(const void* data, size_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  m_qwLength += length;
  while (length > 0 && m_nPending != 0) {
    m_qwPending |= uint64_t{*p++} << (8 * m_nPending);
    --length;
    if (++m_nPending == 8) {
      Mix(m_qwPending);
      m_qwPending = 0;
      m_nPending = 0;
    }
  }
  for (; length >= 8; p += 8, length -= 8) Mix(LoadLittleEndian(p));
  for (; length > 0; --length) m_qwPending |= uint64_t{*p++} << (8 * m_nPending++);
}

uint64_t CContentHash::Finish() const {
  uint64_t h = m_qwState;
  if (m_nPending != 0) h = RotateLeft(h ^ (m_qwPending * kMultiplier1), 29) * kMultiplier2;
  h ^= m_qwLength * kMultiplier2;
  h ^= h >> 33;
  h *= kFinalMultiplier;
  h ^= h >> 33;
  return h;
}
