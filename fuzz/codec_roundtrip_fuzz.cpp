// Compress arbitrary input, decompress the block, compare. Also checks that
// the block layer's stored fallback holds the source unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "archive/compression/compressor.h"
#include "archive/format/result_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > MAX_BLOCK_DATA) size = MAX_BLOCK_DATA;
  const std::vector<uint8_t> source(data, data + size);
  std::vector<uint8_t> scratch(size + 2048);
  uint32_t stored = static_cast<uint32_t>(scratch.size());
  if (CCompressor::CompressBlock(source.empty() ? nullptr : source.data(), static_cast<uint32_t>(size),
                                 scratch.data(), stored) != TARN_OK)
    __builtin_trap();
  uint32_t tag;
  std::memcpy(&tag, scratch.data(), 4);
  if (tag != COMPRESSED_BLOCK_TAG || stored > size + 4) __builtin_trap();
  if (stored == size + 4) {
    if (size != 0 && std::memcmp(scratch.data() + 4, source.data(), size) != 0) __builtin_trap();
  }
  // Whatever the writer kept as compressed (or a near miss that the block
  // layer would store) must decode back to the source.
  if (stored < size + 4) {
    std::vector<uint8_t> out(size);
    uint32_t length = static_cast<uint32_t>(size);
    const std::vector<uint8_t> block(scratch.begin(), scratch.begin() + stored);
    if (CCompressor::DecompressBlock(block.data(), stored, out.data(), length) != TARN_OK ||
        length != size || std::memcmp(out.data(), source.data(), size) != 0)
      __builtin_trap();
  }
  return 0;
}
