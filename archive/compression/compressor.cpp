#include "archive/compression/compressor.h"

#include <cstring>

#include "archive/compression/byte_order.h"
#include "archive/format/result_codes.h"

CCompressor::~CCompressor() = default;

int CCompressor::DecompressBlock(const void* pBlock, uint32_t dwBlockLength, void* pDest,
                                 uint32_t& dwLength) {
  if (pBlock == nullptr || pDest == nullptr) return TARN_ERR_NULL_POINTER;
  // The stream length is a 16-bit quantity; a block that cannot even hold
  // its tag, or whose stream would not fit 16 bits, is not a block we wrote.
  if (dwBlockLength < COMPRESSED_TAG_SIZE || dwBlockLength - COMPRESSED_TAG_SIZE > MAX_BLOCK_DATA)
    return TARN_ERR_DECODE;
  uint16_t wCount = static_cast<uint16_t>(dwLength < MAX_BLOCK_DATA ? dwLength : MAX_BLOCK_DATA);
  const int result = DecodeStream(static_cast<uint8_t*>(pDest), wCount,
                                  static_cast<const uint8_t*>(pBlock) + COMPRESSED_TAG_SIZE,
                                  static_cast<uint16_t>(dwBlockLength - COMPRESSED_TAG_SIZE));
  if (result != CODEC_OK) return TARN_ERR_DECODE;
  dwLength = wCount;
  return TARN_OK;
}

int CCompressor::CompressBlock(const void* pSource, uint32_t dwLength, void* pDest,
                               uint32_t& dwSize) {
  if ((pSource == nullptr && dwLength != 0) || pDest == nullptr) return TARN_ERR_NULL_POINTER;
  // The stored fallback must always fit, or the caller would be handed a
  // block that is neither compressed nor complete.
  if (dwLength > MAX_BLOCK_DATA || dwSize < dwLength + COMPRESSED_TAG_SIZE) return TARN_ERR_COMPRESS;

  auto* const dest = static_cast<uint8_t*>(pDest);
  const auto* const source = static_cast<const uint8_t*>(pSource);
  tarn_codec::StoreLE32(dest, COMPRESSED_BLOCK_TAG);

  const uint32_t usable = dwSize < MAX_BLOCK_DATA ? dwSize : MAX_BLOCK_DATA;
  uint16_t wCount = static_cast<uint16_t>(usable - COMPRESSED_TAG_SIZE);
  const int result = EncodeStream(dest + COMPRESSED_TAG_SIZE, wCount, source,
                                  static_cast<uint16_t>(dwLength));
  if (result == CODEC_OK && wCount < dwLength) {
    dwSize = wCount + COMPRESSED_TAG_SIZE;
    return TARN_OK;
  }
  if (dwLength != 0) std::memcpy(dest + COMPRESSED_TAG_SIZE, source, dwLength);
  dwSize = dwLength + COMPRESSED_TAG_SIZE;
  return TARN_OK;
}
