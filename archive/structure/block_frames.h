#pragma once
// The frames that carry blocks in a descriptor's data (a file entry's
// contents, the entry catalogue's table): deciding a frame, appending one,
// reading one back with the limits of its kind.
#include <cstdint>

#include "archive/compression/block_methods.h"
#include "archive/format/file_entry_records.h"
#include "archive/structure/tarn_descriptor.h"

// Room a block coder gets beyond the block itself.
constexpr uint32_t BLOCK_CODER_SLACK = 2048;

// What one block's frame carries: the coded bytes when coding made the block
// shorter, else the source bytes unchanged, and the checksum of the source.
struct BlockFrameContent {
  uint32_t dwCompressed = 0;
  const void* pStored = nullptr;
  uint32_t dwStoredSize = 0;
  uint32_t dwChecksum = 0;
};

// The one place that decides a block's frame, for the file entry's own
// writer and for blocks prepared on other threads alike: codes length bytes
// of source with writer's coder (the format's standard one when it has
// none) into scratch, which holds at least length + BLOCK_CODER_SLACK bytes.
// pStored then points into scratch or at source. TARN_OK or
// TARN_ERR_COMPRESS.
int PrepareBlockFrame(const tarn_codec::BlockWriter& writer, const void* source, uint32_t length, void* scratch,
                      BlockFrameContent& frame);

// Appends the frame (its header, then its bytes) at stream's data pointer.
int WriteBlockFrame(CTarnDescriptor& stream, const BlockFrameContent& frame);

// Reads the frame at stream's data pointer, which lies at or after
// dataStart, into buffer (limits.Largest() bytes) through scratch
// (scratchSize bytes, room for a compressed block); length receives the
// decoded length and the pointer moves to the next frame. A frame that
// runs past the data, a block that would decode past its kind's limit, an
// unknown tag, a damaged stream or a checksum its bytes do not match is
// TARN_ERR_BAD_BLOCK; a failed read is passed on.
int ReadBlockFrame(CTarnDescriptor& stream, int64_t dataStart, unsigned char* scratch, uint32_t scratchSize,
                   void* buffer, const tarn_codec::BlockLimits& limits, uint32_t& length);

// The two halves of ReadBlockFrame, for readers that decode elsewhere than
// they read. The header of the frame at stream's data pointer, checked
// against the data (the bytes it announces are there); the pointer moves
// to the frame's bytes.
int ReadBlockFrameHeader(CTarnDescriptor& stream, int64_t dataStart, DATA_BLOCK_HEADER& header);
// Decodes (or copies) the frame's stored bytes into buffer (limits.Largest()
// bytes) and checks them against its checksum; TARN_ERR_BAD_BLOCK when they
// are damaged or would pass their kind's limit.
int DecodeBlockFrame(const DATA_BLOCK_HEADER& header, const unsigned char* stored, void* buffer,
                     const tarn_codec::BlockLimits& limits, uint32_t& length);
