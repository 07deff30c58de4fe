#include "archive/compression/block_writers.h"

#include "archive/compression/byte_order.h"
#include "archive/compression/compressor.h"
#include "archive/compression/deflate_backend.h"
#include "archive/format/result_codes.h"

namespace tarn_codec {
namespace {

// Blocks of the writers beyond the standard one: 32 KiB is what every
// reader's block buffer takes, so any reader decodes them; twice the
// standard size gives the coders more to refer to and halves the frames.
constexpr uint32_t kLargeSourceBlock = 32768;
constexpr int kDeflateLevel = 9;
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
    writer.encode = &CompressBlockDeflate;
    writer.level = level == BlockLevel::Best ? kDeflateBestLevel : kDeflateLevel;
    writer.blockSize = kLargeSourceBlock;
  } else if (level == BlockLevel::Best) {
    writer.encode = &CompressBlockBest;
    writer.blockSize = kLargeSourceBlock;
  }
  return writer;
}

}  // namespace tarn_codec
