#pragma once
// The entry catalogue of an archive with compact records (version 1.1).
//
// In such an archive every file entry is a DESCRIPTOR_TYPE_COMPACT_FILE
// descriptor whose data is its blocks alone (file pointer 0 is the start of
// the data); its LONG_FILE_DATA is kept, with everyone else's, in one
// catalogue, the DESCRIPTOR_TYPE_CATALOGUE descriptor that is the last of
// the chain (the last slot handed out in the last block). Nothing else of
// the format changes.
//
// The catalogue's data: a CATALOGUE_HEADER, then data blocks exactly as in
// a file entry (DATA_BLOCK_HEADER and its bytes, stored or compressed, with
// the same limits per kind), which decode, back to back, to the table:
// dwTableSize bytes holding dwEntryCount entries in increasing slot order.
//
// One entry of the table (varint: unsigned LEB128, 7 bits a byte, low
// group first, at most 5 bytes for a 32-bit and 10 for a 64-bit value, no
// bits beyond the value's width; zigzag: 2v for v >= 0, -2v - 1 for v < 0):
//   varint  slot gap: slot - (previous entry's slot + 1); the first entry's
//           slot is its gap. slot = id * DESCRIPTORS_PER_BLOCK + sub.
//   varint  dwFileAttributes
//   varint  dwReserved
//   varint  dwFileSize
//   byte    time flags: CATALOGUE_CREATION_IS_WRITE, CATALOGUE_ACCESS_IS_WRITE;
//           no other bit
//   zigzag  last write time - previous entry's last write time (64-bit
//           ticks, wrapping; 0 before the first entry)
//   zigzag  creation time - last write time, unless CATALOGUE_CREATION_IS_WRITE
//   zigzag  last access time - last write time, unless CATALOGUE_ACCESS_IS_WRITE
//   varint  bytes of the name shared with the previous entry's name (at
//           most that name's length; 0 for the first entry)
//   varint  bytes of the name that follow, then those bytes (no NUL; the
//           whole name at most ENTRY_NAME_MAX)
// The rest of the name field is zeros, as in every LONG_FILE_DATA.
#include <cstdint>

#include "archive/format/file_entry_records.h"

constexpr uint32_t CATALOGUE_MAGIC = 0x54414354u;  // "TCAT" on disk
constexpr uint32_t CATALOGUE_HEADER_SIZE = 16;

constexpr uint8_t CATALOGUE_CREATION_IS_WRITE = 0x01;
constexpr uint8_t CATALOGUE_ACCESS_IS_WRITE = 0x02;
constexpr uint8_t CATALOGUE_TIME_FLAGS = CATALOGUE_CREATION_IS_WRITE | CATALOGUE_ACCESS_IS_WRITE;

// The most bytes one entry of the table can take: six 32-bit varints (four
// fields and the two name lengths, each in its widest form), the flags,
// three 64-bit zigzags and the name.
constexpr uint32_t CATALOGUE_ENTRY_MAX_SIZE = 6 * 5 + 1 + 3 * 10 + ENTRY_NAME_MAX;  // 316

#pragma pack(push, 1)
struct CATALOGUE_HEADER {
  uint32_t dwMagic;       // CATALOGUE_MAGIC
  uint32_t dwEntryCount;  // entries in the table
  uint32_t dwTableSize;   // bytes the blocks decode to
  uint32_t dwReserved;    // 0
};
static_assert(sizeof(CATALOGUE_HEADER) == CATALOGUE_HEADER_SIZE);
#pragma pack(pop)
