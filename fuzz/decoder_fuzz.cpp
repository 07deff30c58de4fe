// Arbitrary bytes as a compressed block (tag and all) into DecompressBlock
// with a bounded output buffer; the first input byte picks the capacity so
// that output-full paths are reached too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "archive/compression/compressor.h"
#include "archive/format/result_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const uint32_t kCapacities[] = {0, 1, 9, 100, 4096, 16384, 65535, 70000};
  const uint32_t capacity = kCapacities[data[0] % 8];
  ++data;
  --size;
  // The block in a buffer of its exact size, so any over-read is caught.
  std::vector<uint8_t> block(data, data + size);
  std::vector<uint8_t> out(capacity);
  uint32_t length = capacity;
  const int r = CCompressor::DecompressBlock(block.empty() ? nullptr : block.data(),
                                             static_cast<uint32_t>(size),
                                             out.empty() ? nullptr : out.data(), length);
  if (r == TARN_OK && length > (capacity < 65535 ? capacity : 65535)) __builtin_trap();
  if (r != TARN_OK && length != capacity) __builtin_trap();
  return 0;
}
