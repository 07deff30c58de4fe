#pragma once
// The tarn block code's symbols, shared by its decoder and both encoders:
// a literal is a 1 flag bit and the byte; a back-reference is 2 flag bits,
// its distance (9 bits below kShortDistanceLimit, else 16) and its length
// less kMinMatch (8 bits).
#include <cstdint>

namespace tarn_codec {

constexpr uint32_t kLiteralBits = 9;    // 1 + 8
constexpr uint32_t kShortRefBits = 19;  // 2 + 9 + 8
constexpr uint32_t kLongRefBits = 26;   // 2 + 16 + 8
constexpr uint32_t kMinMatch = 3;
constexpr uint32_t kMaxMatch = 258;
constexpr uint32_t kShortDistanceLimit = 512;  // below this the 9-bit form is used

}  // namespace tarn_codec
