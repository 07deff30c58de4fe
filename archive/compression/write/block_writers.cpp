#include "archive/compression/write/block_writers.h"

#include "archive/compression/byte_order.h"
#include "archive/compression/compressor.h"
#include "archive/compression/deflate_backend.h"
#include "archive/format/result_codes.h"

namespace tarn_codec {
namespace {

// Blocks of the best writer of the format's coder: 32 KiB is what a reader
// takes of such a block; twice the standard size gives the coder more to
// refer to and halves the frames.
constexpr uint32_t kLargeSourceBlock = TARN_BLOCK_LIMIT;
// Deflate blocks: the format's longest, which readers take of a deflate
// block. Every block starts its window afresh, so the fewer the better: on
// the benchmark corpus 65,535-byte blocks come out 1.7% smaller than
// 32 KiB ones. An incompressible one is stored as frames of the stored
// limit (the packager cuts it).
constexpr uint32_t kDeflateSourceBlock = DEFLATE_MAX_DECODED;
// Level 10 is the first of the library's levels that chooses its parse by
// cost (near-optimal): 1.6% smaller than 9 on the corpus at half its speed;
// 12 gains another 0.1% at half the speed again.
constexpr int kDeflateLevel = 10;
constexpr int kDeflateBestLevel = 12;

}  // namespace

int CompressBlockDeflate(const void* source, uint32_t length, void* dest, uint32_t& size, int level) {
  if ((source == nullptr && length != 0) || dest == nullptr) return TARN_ERR_NULL_POINTER;
  if (length > DEFLATE_MAX_DECODED) return TARN_ERR_COMPRESS;
  const uint32_t capacity = size;
  size = length;  // "store it" unless a shorter deflate block comes out
  // Only a block shorter than its source is kept: the stream gets what is
  // left of that after the header.
  const uint32_t room = length < capacity ? length : capacity;
  if (length == 0 || room <= DEFLATE_HEADER_SIZE) return TARN_OK;
  auto* const out = static_cast<uint8_t*>(dest);
  const uint32_t streamLength = DeflateRaw(static_cast<const uint8_t*>(source), length, out + DEFLATE_HEADER_SIZE,
                                           room - DEFLATE_HEADER_SIZE - 1, level);
  if (streamLength == 0) return TARN_OK;
  StoreLE32(out, DEFLATE_BLOCK_TAG);
  StoreLE32(out + COMPRESSED_TAG_SIZE, length);
  size = DEFLATE_HEADER_SIZE + streamLength;
  return TARN_OK;
}

BlockWriter ChooseBlockWriter(BlockMethod method, BlockLevel level) {
  BlockWriter writer;
  if (method == BlockMethod::Deflate) {
    writer.method = BlockMethod::Deflate;
    writer.encode = &CompressBlockDeflate;
    writer.level = level == BlockLevel::Best ? kDeflateBestLevel : kDeflateLevel;
    writer.blockSize = kDeflateSourceBlock;
  } else if (level == BlockLevel::Best) {
    writer.encode = &CompressBlockBest;
    writer.blockSize = kLargeSourceBlock;
  }
  return writer;
}

}  // namespace tarn_codec
