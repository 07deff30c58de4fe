#pragma once
// Solid groups (format version 1.2): compact records (catalogue_records.h)
// whose file contents are coded together, several consecutive entries as
// one raw LZMA stream.
//
// A group is a descriptor of DESCRIPTOR_TYPE_SOLID_GROUP. Its data:
//   SOLID_GROUP_HEADER
//   dwChunkCount checksums (32-bit CRC-32C each) of the decoded stream cut
//     into chunks of dwChunkSize bytes (the last one shorter), so that a
//     reader finds damage before it hands out a byte of the chunk
//   the raw LZMA stream, to the end of the data, decoding to exactly
//     qwDecodedSize bytes (with or without its end mark)
//
// Its members are the compact file entries (DESCRIPTOR_TYPE_COMPACT_FILE)
// whose slot has an empty data range at the group's data position: their
// bytes follow each other in the decoded stream in slot order, each
// dwFileSize long (from the catalogue), the first at offset 0. There are
// dwMemberCount of them and their sizes add up to qwDecodedSize. An entry
// of 0 bytes belongs to no group (its slot points at no group's data), and
// so does one with data of its own: that holds block frames as in 1.1 (the
// licence, which the stub reads before any group).
#include <cstdint>

constexpr uint32_t ARCHIVE_VERSION_MINOR_SOLID = 2;
constexpr uint32_t DESCRIPTOR_TYPE_SOLID_GROUP = 4;

constexpr uint32_t SOLID_GROUP_MAGIC = 0x474C5354u;  // "TSLG" on disk
constexpr uint32_t SOLID_METHOD_LZMA = 1;            // raw LZMA (LZMA1), no filter
// Raw LZMA of the decoded stream after the x86 branch filter
// (archive/compression/x86_branch_filter.h), applied to every chunk on its
// own with the chunk's offset in the stream (mod 2^32) as its start
// position; the chunk checksums cover the unfiltered bytes. No filter state
// crosses a chunk's edge, so a reader unfilters each chunk as it completes.
constexpr uint32_t SOLID_METHOD_LZMA_X86 = 2;
constexpr uint32_t SOLID_GROUP_HEADER_SIZE = 36;
// Chunk sizes a reader accepts: powers of two in this range. The reader
// holds one chunk in memory.
constexpr uint32_t SOLID_CHUNK_MIN = 4096;
constexpr uint32_t SOLID_CHUNK_MAX = 16u << 20;
constexpr uint32_t SOLID_CHUNK_DEFAULT = 1u << 20;

#pragma pack(push, 1)
struct SOLID_GROUP_HEADER {
  uint32_t dwMagic;           // SOLID_GROUP_MAGIC
  uint32_t dwMethod;          // SOLID_METHOD_LZMA or SOLID_METHOD_LZMA_X86
  uint8_t abProperties[5];    // lc/lp/pb byte and dictionary size (lzma_props.h)
  uint8_t abReserved[3];      // zeros
  uint64_t qwDecodedSize;     // bytes of the decoded stream
  uint32_t dwChunkSize;       // decoded bytes per checksum
  uint32_t dwMemberCount;     // compact entries in the group
  uint32_t dwTableChecksum;   // CRC-32C of bytes 0-31 of this header and the checksums
};
static_assert(sizeof(SOLID_GROUP_HEADER) == SOLID_GROUP_HEADER_SIZE);
#pragma pack(pop)

constexpr bool IsSolidMethod(uint32_t method) {
  return method == SOLID_METHOD_LZMA || method == SOLID_METHOD_LZMA_X86;
}

// Checksums of a group of decodedSize bytes in chunks of chunkSize.
constexpr uint64_t SolidChunkCount(uint64_t decodedSize, uint32_t chunkSize) {
  return (decodedSize + chunkSize - 1) / chunkSize;
}
