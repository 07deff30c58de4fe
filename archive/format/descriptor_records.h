#pragma once
// On-disk records of the table of contents: the sub-header after the archive
// header, the descriptor block header and the 32-byte descriptor slot.
// All integers are little-endian; the library runs on little-endian hosts.
#include <cstddef>
#include <cstdint>

// Fixed places of the table of contents.
constexpr int64_t SUB_HEADER_POSITION = 2080;
constexpr uint32_t SUB_HEADER_SIZE = 540;
constexpr int64_t FIRST_BLOCK_POSITION = 2620;
constexpr uint32_t DESCRIPTOR_BLOCK_HEADER_SIZE = 49;
constexpr uint32_t DESCRIPTOR_SIZE = 32;
constexpr uint32_t DESCRIPTORS_PER_BLOCK = 128;
constexpr uint32_t DESCRIPTOR_BLOCK_SIZE =
    DESCRIPTOR_BLOCK_HEADER_SIZE + DESCRIPTORS_PER_BLOCK * DESCRIPTOR_SIZE;  // 4145

// dwType of a descriptor.
constexpr uint32_t DESCRIPTOR_TYPE_DELETED = 0;
constexpr uint32_t DESCRIPTOR_TYPE_FILE = 1;
// Only in archives of version 1.1 (catalogue_records.h): a file entry whose
// data holds its blocks alone, its record being in the entry catalogue; and
// the catalogue itself, always the last descriptor of the chain.
constexpr uint32_t DESCRIPTOR_TYPE_COMPACT_FILE = 2;
constexpr uint32_t DESCRIPTOR_TYPE_CATALOGUE = 3;

// Checksums of the index, kept in reserved bytes that older readers never
// look at and older writers keep as read: a tag, then the CRC-32C
// (block_checksum.h), both little-endian. Readers check them only where the
// tag stands, so archives written before them read as they did.
//
// In a descriptor block header's abReserved: the CRC of bUsed, llNextBlock
// and the block's first bUsed slots, as they lie on disk.
constexpr uint32_t DESCRIPTOR_BLOCK_CHECKSUM_TAG = 0x43424B54u;  // "TKBC" on disk
// In a full file entry's slot's abReserved: the CRC of the entry's
// LONG_FILE_DATA, all its bytes as they lie on disk.
constexpr uint32_t DESCRIPTOR_RECORD_CHECKSUM_TAG = 0x43524B54u;  // "TKRC" on disk
constexpr size_t INDEX_CHECKSUM_TAG_OFFSET = 0;  // within abReserved
constexpr size_t INDEX_CHECKSUM_OFFSET = 4;      // within abReserved

#pragma pack(push, 1)

struct SUB_HEADER {
  uint8_t abReserved[512];       // kept as read by every update
  uint32_t dwBlockCount;         // blocks in the chain; the only field readers use
  int64_t llLastBlockPosition;
  int64_t llDataEnd;             // end position when the newest descriptor was made
  uint32_t dwLastBlockUsed;
  uint32_t dwLastBlockIndex;
};
static_assert(sizeof(SUB_HEADER) == SUB_HEADER_SIZE);

struct DESCRIPTOR_BLOCK_HEADER {
  uint8_t abReserved[40];
  int64_t llNextBlock;           // 0 in the last block
  uint8_t bUsed;                 // slots handed out, 0..128
};
static_assert(sizeof(DESCRIPTOR_BLOCK_HEADER) == DESCRIPTOR_BLOCK_HEADER_SIZE);

struct DESCRIPTOR {
  uint8_t abReserved[16];        // carried unchanged on every rewrite
  uint32_t dwType;               // DESCRIPTOR_TYPE_*
  uint32_t dwDataSize;
  int64_t llDataPosition;
};
static_assert(sizeof(DESCRIPTOR) == DESCRIPTOR_SIZE);

#pragma pack(pop)
