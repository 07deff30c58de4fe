// Raw deflate with zlib (Windows builds). Negative window bits select the
// raw format, without zlib's own header and checksum.
#include <zlib.h>

#include "archive/compression/deflate_backend.h"

namespace tarn_codec {
namespace {

constexpr int kRawWindowBits = -15;
constexpr int kMemoryLevel = 8;
constexpr int kMaxZlibLevel = 9;

}  // namespace

uint32_t DeflateRaw(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t capacity, int level) {
  // zlib stops at 9; the stronger host levels map to its best.
  if (level < 1) level = 1;
  if (level > kMaxZlibLevel) level = kMaxZlibLevel;
  z_stream s{};
  if (deflateInit2(&s, level, Z_DEFLATED, kRawWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK) return 0;
  s.next_in = const_cast<Bytef*>(in);
  s.avail_in = inLength;
  s.next_out = out;
  s.avail_out = capacity;
  const int r = deflate(&s, Z_FINISH);
  const uint32_t produced = capacity - s.avail_out;
  deflateEnd(&s);
  return r == Z_STREAM_END ? produced : 0;
}

}  // namespace tarn_codec
