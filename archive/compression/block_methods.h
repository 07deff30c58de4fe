#pragma once
// The ways a compressed block can be coded, and the one entry point every
// reader uses to decode a compressed block of any kind.
//
// A compressed block starts with a 32-bit tag naming its coder:
// - COMPRESSED_BLOCK_TAG: the format's own coder (compressor.h). Its
//   standard writer and the cost-driven best writer produce the same kind
//   of stream; any reader decodes both.
// - DEFLATE_BLOCK_TAG: then the decoded length (32-bit little-endian, 1 to
//   65535, so its two high bytes are zero) and a raw deflate stream that
//   ends exactly at the end of the block. A reader that knows only the
//   format's coder refuses the tag; and because the length's high byte is
//   zero, the bytes after a wrongly re-tagged block start with a
//   back-reference into nothing, which the format's decoder refuses too.
//   The other way round, every stream of the format's coder starts with a
//   literal (top bit 1), which no deflate block's length field can hold.
#include <cstdint>

namespace tarn_codec {

enum class BlockMethod : uint8_t { Tarn, Deflate };

constexpr uint32_t DEFLATE_BLOCK_TAG = 0x4C464454u;  // "TDFL" on disk
constexpr uint32_t DEFLATE_HEADER_SIZE = 8;           // tag + decoded length
constexpr uint32_t DEFLATE_MAX_DECODED = 65535;

// The method a compressed block's tag names; false for a block too short to
// hold a tag or one whose tag is unknown.
bool MethodOfBlock(const void* block, uint32_t length, BlockMethod& method);

// Decodes a compressed block of either kind as stored (starting at its
// tag) into dest. produced: capacity on entry (at most 65535 used), bytes
// produced on success; unchanged on failure. Returns TARN_OK, or
// TARN_ERR_DECODE for an unknown tag or a damaged block.
int DecodeTaggedBlock(const void* block, uint32_t length, void* dest, uint32_t& produced);

// How many bytes one block may decode to, by its kind. Readers that move
// files (extraction, test, the licence) take a stored block and a block of
// the format's coder up to the 32 KiB of the extraction engine's transfer
// buffer, as they always have; a deflate block, which states its decoded
// length ahead of its stream, up to the format's 65,535 bytes. So a
// package's deflate blocks may be twice as long while a package of the
// format's coder is held to exactly the limits it always was.
struct BlockLimits {
  uint32_t stored;
  uint32_t tarn;
  uint32_t deflate;

  constexpr uint32_t Of(BlockMethod method) const { return method == BlockMethod::Deflate ? deflate : tarn; }
  constexpr uint32_t Largest() const {
    const uint32_t coded = tarn > deflate ? tarn : deflate;
    return stored > coded ? stored : coded;
  }
};
constexpr uint32_t STORED_BLOCK_LIMIT = 32768;
constexpr uint32_t TARN_BLOCK_LIMIT = 32768;
constexpr BlockLimits READER_BLOCK_LIMITS{STORED_BLOCK_LIMIT, TARN_BLOCK_LIMIT, DEFLATE_MAX_DECODED};
// One capacity for every kind: the library's plain block reader.
constexpr BlockLimits SameBlockLimits(uint32_t capacity) { return BlockLimits{capacity, capacity, capacity}; }

// DecodeTaggedBlock with the capacity the block's kind is allowed in limits
// (dest holds at least limits.Largest() bytes); produced receives the bytes
// produced on success and is unchanged on failure. A block that would decode
// past its kind's limit is refused before a byte of it is written.
int DecodeTaggedBlockWithin(const void* block, uint32_t length, void* dest, const BlockLimits& limits,
                            uint32_t& produced);

// The deflate half of DecodeTaggedBlock, without the tag check (for tests
// and the fuzz target). Same results.
int DecodeDeflateBlock(const uint8_t* block, uint32_t length, uint8_t* dest, uint32_t& produced);

// How a packager codes its blocks. encode has the contract of
// CCompressor::CompressBlock plus a level: on TARN_OK, a size below length
// means dest holds a compressed block of size bytes, anything else means
// the block is stored. No encode function means the format's standard
// writer. The writers themselves live in block_writers.h, a library of
// their own, so that readers (the self-extractor) carry none of them.
using BlockEncodeFn = int (*)(const void* source, uint32_t length, void* dest, uint32_t& size, int level);
constexpr uint32_t STANDARD_SOURCE_BLOCK = 16384;

struct BlockWriter {
  BlockMethod method = BlockMethod::Tarn;  // the blocks encode writes
  BlockEncodeFn encode = nullptr;
  int level = 0;
  uint32_t blockSize = STANDARD_SOURCE_BLOCK;  // source bytes per block
};

}  // namespace tarn_codec
