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
Table MakeTable() {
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

// The instruction has a latency of three cycles but starts one per cycle:
// three runs of a block go through it side by side and are joined with
// these operators, which advance a CRC register over n zero bytes.
constexpr size_t kLongRun = 4096;  // both powers of two
constexpr size_t kShortRun = 256;

using ZeroOperator = std::array<std::array<uint32_t, 256>, 4>;

using BitImages = std::array<uint32_t, 32>;  // the operator's image of each register bit

uint32_t Apply(const BitImages& op, uint32_t c) {
  uint32_t r = 0;
  for (int bit = 0; bit < 32; ++bit)
    if (c & (1u << bit)) r ^= op[bit];
  return r;
}

// n must be a power of two: one zero byte, then squared until it covers n.
ZeroOperator MakeZeroOperator(const Table& crc, size_t n) {
  BitImages op{};
  for (int bit = 0; bit < 32; ++bit) {
    const uint32_t c = 1u << bit;
    op[bit] = (c >> 8) ^ crc[0][c & 0xFF];
  }
  for (size_t covered = 1; covered < n; covered *= 2) {
    BitImages twice{};
    for (int bit = 0; bit < 32; ++bit) twice[bit] = Apply(op, op[bit]);
    op = twice;
  }
  ZeroOperator table{};
  for (int k = 0; k < 4; ++k)
    for (uint32_t b = 0; b < 256; ++b) table[k][b] = Apply(op, b << (8 * k));
  return table;
}

// Built on first use rather than stored in the image: the stub carries
// 16 KiB less, and building them costs microseconds.
struct Tables {
  Table crc = MakeTable();
  ZeroOperator longZeros = MakeZeroOperator(crc, kLongRun);
  ZeroOperator shortZeros = MakeZeroOperator(crc, kShortRun);
};

const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

uint32_t Advance(const ZeroOperator& op, uint32_t c) {
  return op[0][c & 0xFF] ^ op[1][(c >> 8) & 0xFF] ^ op[2][(c >> 16) & 0xFF] ^ op[3][c >> 24];
}

uint32_t Load32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

uint32_t Crc32cByTable(uint32_t crc, const void* bytes, size_t length) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  const Table& kTable = GetTables().crc;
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

#if defined(__x86_64__)
using Word = uint64_t;
__attribute__((target("sse4.2"))) inline uint32_t Step(uint32_t c, Word v) {
  return static_cast<uint32_t>(_mm_crc32_u64(c, v));
}
#else
using Word = uint32_t;
__attribute__((target("sse4.2"))) inline uint32_t Step(uint32_t c, Word v) { return _mm_crc32_u32(c, v); }
#endif

Word LoadWord(const unsigned char* p) {
  Word v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

// Three runs of run bytes each, joined into c.
__attribute__((target("sse4.2"))) uint32_t ThreeRuns(uint32_t c, const unsigned char* p, size_t run,
                                                      const ZeroOperator& zeros) {
  uint32_t c1 = 0, c2 = 0;
  for (size_t i = 0; i < run; i += sizeof(Word)) {
    c = Step(c, LoadWord(p + i));
    c1 = Step(c1, LoadWord(p + run + i));
    c2 = Step(c2, LoadWord(p + 2 * run + i));
  }
  c = Advance(zeros, c) ^ c1;
  return Advance(zeros, c) ^ c2;
}

__attribute__((target("sse4.2"))) uint32_t Crc32cByInstruction(uint32_t crc, const void* bytes, size_t length) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  uint32_t c = ~crc;
  if (length >= 3 * kShortRun) {
    const Tables& tables = GetTables();
    for (; length >= 3 * kLongRun; length -= 3 * kLongRun, p += 3 * kLongRun)
      c = ThreeRuns(c, p, kLongRun, tables.longZeros);
    for (; length >= 3 * kShortRun; length -= 3 * kShortRun, p += 3 * kShortRun)
      c = ThreeRuns(c, p, kShortRun, tables.shortZeros);
  }
  for (; length >= sizeof(Word); length -= sizeof(Word), p += sizeof(Word)) c = Step(c, LoadWord(p));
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

uint32_t BlockChecksum(const void* bytes, size_t length) { return BlockChecksum(0, bytes, length); }

uint32_t BlockChecksum(uint32_t crc, const void* bytes, size_t length) {
  using namespace tarn::checksum;
  return HasCrc32cInstruction() ? Crc32cByInstruction(crc, bytes, length) : Crc32cByTable(crc, bytes, length);
}
