#pragma once
// Raw deflate through whichever library the build links (libdeflate on the
// host, zlib in Windows builds). Internal to the block codec: inflating is
// part of every reader, deflating only of the writers' library, so that
// the self-extractor carries no compressor.
#include <cstdint>

namespace tarn_codec {

// Inflates exactly inLength bytes of raw deflate into exactly outLength
// bytes. False when the stream is damaged, ends early, leaves input over or
// produces any other length.
bool InflateRawExact(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength);

// Deflates into out (capacity bytes); returns the stream's length, or 0
// when it does not fit or the coder cannot be set up.
uint32_t DeflateRaw(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t capacity, int level);

}  // namespace tarn_codec
