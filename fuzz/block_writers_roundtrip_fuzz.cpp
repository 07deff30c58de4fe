// Arbitrary input through the best writer and the deflate writer; every
// block kept as compressed must decode back to the source through the
// block dispatcher, and a best block also through the format's decoder.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "archive/compression/write/block_writers.h"
#include "archive/compression/compressor.h"
#include "archive/format/result_codes.h"

namespace {

void RoundTrip(tarn_codec::BlockEncodeFn encode, int level, const std::vector<uint8_t>& source, bool formatCoder) {
  const uint32_t size = static_cast<uint32_t>(source.size());
  std::vector<uint8_t> scratch(size + 2048);
  uint32_t stored = static_cast<uint32_t>(scratch.size());
  if (encode(source.empty() ? nullptr : source.data(), size, scratch.data(), stored, level) != TARN_OK)
    __builtin_trap();
  if (stored >= size) return;  // the block would be stored
  const std::vector<uint8_t> block(scratch.begin(), scratch.begin() + stored);
  std::vector<uint8_t> out(size);
  uint32_t length = size;
  if (tarn_codec::DecodeTaggedBlock(block.data(), stored, out.data(), length) != TARN_OK || length != size ||
      std::memcmp(out.data(), source.data(), size) != 0)
    __builtin_trap();
  if (formatCoder) {
    length = size;
    if (CCompressor::DecompressBlock(block.data(), stored, out.data(), length) != TARN_OK || length != size ||
        std::memcmp(out.data(), source.data(), size) != 0)
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > MAX_BLOCK_DATA) size = MAX_BLOCK_DATA;
  const std::vector<uint8_t> source(data, data + size);
  RoundTrip(&tarn_codec::CompressBlockBest, 0, source, true);
  RoundTrip(&tarn_codec::CompressBlockDeflate, 1 + static_cast<int>(size % 12), source, false);
  return 0;
}
