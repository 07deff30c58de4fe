#pragma once
// The self-extractor's own raw inflater (inflate_compact.cpp). Built into
// every copy of the block codec so that tests and fuzzing compare it with
// the library inflater of the build; only the stub decodes with it
// (inflate_compact_backend.cpp).
#include <cstdint>

namespace tarn_codec {

// Same contract as InflateRawExact: exactly inLength bytes of raw deflate
// into exactly outLength bytes, false for anything else.
bool InflateRawCompact(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength);

}  // namespace tarn_codec
