// The stub's deflate backend: its own compact inflater instead of zlib's.
#include "archive/compression/deflate_backend.h"
#include "archive/compression/inflate_compact.h"

namespace tarn_codec {

bool InflateRawExact(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength) {
  return InflateRawCompact(in, inLength, out, outLength);
}

}  // namespace tarn_codec
