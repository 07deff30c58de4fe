// Builds without liblzma (Windows): no LZMA writer; the readers still decode.
#include "archive/compression/write/lzma_encoder.h"

#include "archive/format/result_codes.h"

namespace tarn_codec {

bool LzmaEncoderAvailable() { return false; }

int EncodeLzmaStream(const uint8_t*, size_t, const LzmaEncoderSettings&, std::vector<uint8_t>&,
                     uint8_t[LZMA_PROPERTIES_SIZE]) {
  return TARN_ERR_COMPRESS;
}

}  // namespace tarn_codec
