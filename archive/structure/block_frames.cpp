#include "archive/structure/block_frames.h"

#include <cstring>

#include "archive/compression/compressor.h"
#include "archive/format/file_entry_records.h"
#include "archive/format/result_codes.h"
#include "archive/structure/block_checksum.h"
#include "archive/structure/tarn_archive.h"

namespace {
// Frames of older writers carry no checksum and are taken as they are.
bool ChecksumHolds(const DATA_BLOCK_HEADER& header, const void* bytes, uint32_t length) {
  return header.dwMagic != DATA_BLOCK_MAGIC_CHECKSUM || BlockChecksum(bytes, length) == header.dwReserved;
}

// True when every frame of the stream's data must carry a checksum.
bool FramesNeedChecksums(const CTarnDescriptor& stream) {
  return stream.GetArchive() && stream.GetArchive()->Records().FramesNeedChecksums();
}

// Puts the data pointer back where the refused frame starts.
int Refuse(CTarnDescriptor& stream, int64_t blockStart) {
  stream.SetDataPointer(blockStart);
  return TARN_ERR_BAD_BLOCK;
}
}  // namespace

int PrepareBlockFrame(const tarn_codec::BlockWriter& writer, const void* source, uint32_t length, void* scratch,
                      BlockFrameContent& frame) {
  // Passed in as the room in scratch and read afterwards as the coded length.
  uint32_t size = length + BLOCK_CODER_SLACK;
  const int result = writer.encode ? writer.encode(source, length, scratch, size, writer.level)
                                   : CCompressor::CompressBlock(source, length, scratch, size);
  if (result != TARN_OK) return TARN_ERR_COMPRESS;
  // Coding must save at least one byte: a 4096-byte block coded to 4096 is stored raw, which
  // spares the reader a decode.
  const bool compressed = size < length;
  frame.dwCompressed = compressed ? 1 : 0;
  frame.pStored = compressed ? scratch : source;
  frame.dwStoredSize = compressed ? size : length;
  frame.dwChecksum = BlockChecksum(source, length);
  return TARN_OK;
}

int WriteBlockFrame(CTarnDescriptor& stream, const BlockFrameContent& frame) {
  // A null pointer is fine for an empty block, whose frame is the header alone.
  if (!frame.pStored && frame.dwStoredSize) return TARN_ERR_NULL_POINTER;
  DATA_BLOCK_HEADER header;
  header.dwMagic = DATA_BLOCK_MAGIC_CHECKSUM;
  header.dwCompressed = frame.dwCompressed;
  header.dwStoredSize = frame.dwStoredSize;
  header.dwReserved = frame.dwChecksum;
  int result = stream.Write(&header, sizeof(header));
  if (result != TARN_OK) return result;
  if (frame.dwStoredSize == 0) return TARN_OK;
  return stream.Write(frame.pStored, frame.dwStoredSize);
}

int ReadBlockFrameHeader(CTarnDescriptor& stream, int64_t dataStart, DATA_BLOCK_HEADER& header) {
  int64_t blockStart = 0;
  if (stream.GetDataPointer(blockStart) != TARN_OK) return TARN_ERR_NOT_OPEN_ENTRY;
  const int64_t dataEnd = stream.GetDataSize();
  // A frame that starts or runs beyond the data belongs to something else:
  // the stream is damaged.
  if (blockStart < dataStart || blockStart + DATA_BLOCK_HEADER_SIZE > dataEnd) return TARN_ERR_BAD_BLOCK;
  const int result = stream.Read(&header, sizeof(header));
  if (result != TARN_OK) return result;
  // Only writers that checksum every frame write archives of version 1.1:
  // a frame without one there is damage, not an older writer's.
  if (header.dwMagic != DATA_BLOCK_MAGIC_CHECKSUM && FramesNeedChecksums(stream)) return Refuse(stream, blockStart);
  if (int64_t{header.dwStoredSize} > dataEnd - (blockStart + DATA_BLOCK_HEADER_SIZE)) return Refuse(stream, blockStart);
  return TARN_OK;
}

int DecodeBlockFrame(const DATA_BLOCK_HEADER& header, const unsigned char* stored, void* buffer,
                     const tarn_codec::BlockLimits& limits, uint32_t& length) {
  uint32_t produced = header.dwStoredSize;
  if (header.dwCompressed == 1) {
    // The block's tag picks its decoder and its limit; an unknown tag is a
    // damaged block.
    if (tarn_codec::DecodeTaggedBlockWithin(stored, header.dwStoredSize, buffer, limits, produced) != TARN_OK)
      return TARN_ERR_BAD_BLOCK;
  } else {
    if (produced > limits.stored) return TARN_ERR_BAD_BLOCK;
    if (stored != buffer && produced) std::memcpy(buffer, stored, produced);
  }
  if (!ChecksumHolds(header, buffer, produced)) return TARN_ERR_BAD_BLOCK;
  length = produced;
  return TARN_OK;
}

int ReadBlockFrame(CTarnDescriptor& stream, int64_t dataStart, unsigned char* scratch, uint32_t scratchSize,
                   void* buffer, const tarn_codec::BlockLimits& limits, uint32_t& length) {
  int64_t blockStart = 0;
  stream.GetDataPointer(blockStart);
  DATA_BLOCK_HEADER header;
  int result = ReadBlockFrameHeader(stream, dataStart, header);
  if (result != TARN_OK) return result;
  // Compressed bytes go through scratch; stored ones straight to buffer.
  const bool compressed = header.dwCompressed == 1;
  if (header.dwStoredSize > (compressed ? scratchSize : limits.stored)) return Refuse(stream, blockStart);
  unsigned char* stored = compressed ? scratch : static_cast<unsigned char*>(buffer);
  result = stream.Read(stored, header.dwStoredSize);
  if (result != TARN_OK) return result;
  return DecodeBlockFrame(header, stored, buffer, limits, length);
}
