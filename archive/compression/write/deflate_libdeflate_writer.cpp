// Raw deflate with libdeflate. Compressors are allocated once per thread
// and level, and reused, so a block costs no allocation.
#include <libdeflate.h>

#include <memory>

#include "archive/compression/deflate_backend.h"

namespace tarn_codec {
namespace {

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

constexpr int kMinLevel = 1;
constexpr int kMaxLevel = 12;

}  // namespace

uint32_t DeflateRaw(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t capacity, int level) {
  if (level < kMinLevel) level = kMinLevel;
  if (level > kMaxLevel) level = kMaxLevel;
  thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> coders[kMaxLevel + 1];
  auto& c = coders[level];
  if (!c) c.reset(libdeflate_alloc_compressor(level));
  if (!c) return 0;
  return static_cast<uint32_t>(libdeflate_deflate_compress(c.get(), in, inLength, out, capacity));
}

}  // namespace tarn_codec
