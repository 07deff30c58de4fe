// Arbitrary bytes behind the deflate tag into the block dispatcher, with a
// bounded output buffer: the first input byte picks the capacity. Damaged
// blocks must be refused without touching the length; accepted ones must
// produce exactly their declared length within the capacity.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "archive/compression/block_methods.h"
#include "archive/format/result_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const uint32_t kCapacities[] = {0, 1, 100, 4096, 16384, 32768, 65535, 70000};
  const uint32_t capacity = kCapacities[data[0] % 8];
  ++data;
  --size;
  // Tag, then the input (declared length and stream), in a buffer of its
  // exact size so that any over-read is caught.
  std::vector<uint8_t> block(4 + size);
  const uint32_t tag = tarn_codec::DEFLATE_BLOCK_TAG;
  std::memcpy(block.data(), &tag, 4);
  if (size) std::memcpy(block.data() + 4, data, size);
  std::vector<uint8_t> out(capacity);
  uint32_t length = capacity;
  const int r = tarn_codec::DecodeTaggedBlock(block.data(), static_cast<uint32_t>(block.size()),
                                              out.empty() ? nullptr : out.data(), length);
  if (r == TARN_OK) {
    uint32_t declared = 0;
    std::memcpy(&declared, block.data() + 4, 4);
    if (length != declared || length > capacity || length > 65535) __builtin_trap();
  } else if (length != capacity) {
    __builtin_trap();
  }
  return 0;
}
