#pragma once
// The block writers beyond the format's standard one, for packagers.
#include <cstdint>

#include "archive/compression/block_methods.h"

namespace tarn_codec {

enum class BlockLevel : uint8_t { Standard, Best };

// The format's coder with a parse chosen by cost in bits: same contract and
// same output format as CCompressor::CompressBlock (level unused).
int CompressBlockBest(const void* source, uint32_t length, void* dest, uint32_t& size, int level);

// Deflate at level (1 to 12; what the build's library makes of it). Writes
// a deflate block when it is shorter than the source and sets size to its
// length; otherwise sets size to a value not below length: store it.
// Returns TARN_OK, or TARN_ERR_COMPRESS when the source exceeds 65535
// bytes.
int CompressBlockDeflate(const void* source, uint32_t length, void* dest, uint32_t& size, int level);

// The writer, level and block size for a method and level.
BlockWriter ChooseBlockWriter(BlockMethod method, BlockLevel level);

}  // namespace tarn_codec
