#include "archive/structure/block_checksum.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <nmmintrin.h>
#define TARN_CRC32C_X86 1
#endif

namespace tarn::checksum {
namespace {

constexpr uint32_t kPolynomial = 0x82F63B78u;  // Castagnoli, bit-reflected

using Table = std::array<std::array<uint32_t, 256>, 8>;

// Slicing by eight: table[k][b] is the CRC of byte b followed by k zeros.
constexpr Table MakeTable() {
  Table t{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t c = b;
    for (int i = 0; i < 8; ++i) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
    t[0][b] = c;
  }
  for (uint32_t b = 0; b < 256; ++b)
    for (int k = 1; k < 8; ++k) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
  return t;
}

constexpr Table kTable = MakeTable();

uint32_t Load32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

uint32_t Crc32cByTable(uint32_t crc, const void* bytes, size_t length) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  uint32_t c = ~crc;
  for (; length >= 8; length -= 8, p += 8) {
    uint32_t low = Load32(p) ^ c;
    uint32_t high = Load32(p + 4);
    c = kTable[7][low & 0xFF] ^ kTable[6][(low >> 8) & 0xFF] ^ kTable[5][(low >> 16) & 0xFF] ^
        kTable[4][low >> 24] ^ kTable[3][high & 0xFF] ^ kTable[2][(high >> 8) & 0xFF] ^
        kTable[1][(high >> 16) & 0xFF] ^ kTable[0][high >> 24];
  }
  for (; length > 0; --length, ++p) c = (c >> 8) ^ kTable[0][(c ^ *p) & 0xFF];
  return ~c;
}

#ifdef TARN_CRC32C_X86

bool HasCrc32cInstruction() {
  static const bool has = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) != 0 && (c & bit_SSE4_2) != 0;
  }();
  return has;
}

__attribute__((target("sse4.2"))) uint32_t Crc32cByInstruction(uint32_t crc, const void* bytes, size_t length) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  uint32_t c = ~crc;
#if defined(__x86_64__)
  uint64_t wide = c;
  for (; length >= 8; length -= 8, p += 8) {
    uint64_t v;
    std::memcpy(&v, p, sizeof(v));
    wide = _mm_crc32_u64(wide, v);
  }
  c = static_cast<uint32_t>(wide);
#endif
  for (; length >= 4; length -= 4, p += 4) {
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    c = _mm_crc32_u32(c, v);
  }
  for (; length > 0; --length, ++p) c = _mm_crc32_u8(c, *p);
  return ~c;
}

#else

bool HasCrc32cInstruction() { return false; }
uint32_t Crc32cByInstruction(uint32_t crc, const void* bytes, size_t length) {
  return Crc32cByTable(crc, bytes, length);
}

#endif

}  // namespace tarn::checksum

uint32_t BlockChecksum(const void* bytes, size_t length) {
  using namespace tarn::checksum;
  return HasCrc32cInstruction() ? Crc32cByInstruction(0, bytes, length) : Crc32cByTable(0, bytes, length);
}
