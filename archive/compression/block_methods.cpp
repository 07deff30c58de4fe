/*
 * Routes a compressed block to its decoder by the little-endian tag at its start.
 * DecodeTaggedBlock gets the coder from MethodOfBlock, then passes the whole block, tag included,
 * to DecodeDeflateBlock or CCompressor::DecompressBlock. No state is kept between calls; produced
 * carries the capacity in and the decoded size out.
 */
#include "archive/compression/block_methods.h"

#include "archive/compression/byte_order.h"
#include "archive/compression/compressor.h"
#include "archive/compression/deflate_backend.h"
#include "archive/format/result_codes.h"

namespace tarn_codec {

bool MethodOfBlock(const void* block, uint32_t length, BlockMethod& method) {
  if (block == nullptr || length < COMPRESSED_TAG_SIZE) return false;
  const uint32_t tag = LoadLE32(static_cast<const uint8_t*>(block));
  if (tag == COMPRESSED_BLOCK_TAG) {
    method = BlockMethod::Tarn;
    return true;
  }
  if (tag == DEFLATE_BLOCK_TAG) {
    method = BlockMethod::Deflate;
    return true;
  }
  return false;
}

int DecodeDeflateBlock(const uint8_t* block, uint32_t length, uint8_t* dest, uint32_t& produced) {
  if (block == nullptr || dest == nullptr) return TARN_ERR_DECODE;
  // A deflate stream of any data takes at least one byte.
  if (length <= DEFLATE_HEADER_SIZE) return TARN_ERR_DECODE;
  const uint32_t declared = LoadLE32(block + COMPRESSED_TAG_SIZE);
  const uint32_t capacity = produced < MAX_BLOCK_DATA ? produced : MAX_BLOCK_DATA;
  // Checked before inflating, so a refused length leaves dest untouched: with produced at 32768, a
  // declared 40000 fails here.
  if (declared == 0 || declared > DEFLATE_MAX_DECODED || declared > capacity) return TARN_ERR_DECODE;
  if (!InflateRawExact(block + DEFLATE_HEADER_SIZE, length - DEFLATE_HEADER_SIZE, dest, declared))
    return TARN_ERR_DECODE;
  produced = declared;
  return TARN_OK;
}

int DecodeTaggedBlock(const void* block, uint32_t length, void* dest, uint32_t& produced) {
  BlockMethod method;
  if (!MethodOfBlock(block, length, method)) return TARN_ERR_DECODE;
  if (method == BlockMethod::Deflate)
    return DecodeDeflateBlock(static_cast<const uint8_t*>(block), length, static_cast<uint8_t*>(dest), produced);
  // Every failure code of the format's decoder becomes TARN_ERR_DECODE, so callers see one error
  // for both kinds of block.
  return CCompressor::DecompressBlock(block, length, dest, produced) == TARN_OK ? TARN_OK : TARN_ERR_DECODE;
}

}  // namespace tarn_codec
