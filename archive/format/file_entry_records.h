#pragma once
// On-disk records of a file entry: the attribute record at the start of the
// entry's data and the frame in front of every stored or compressed block.
#include <cstdint>

constexpr uint32_t LONG_FILE_DATA_SIZE = 292;
constexpr uint32_t DATA_BLOCK_HEADER_SIZE = 16;
constexpr uint32_t ENTRY_NAME_SIZE = 256;          // field width, NUL included
constexpr uint32_t ENTRY_NAME_MAX = ENTRY_NAME_SIZE - 1;
constexpr uint32_t DATA_BLOCK_MAGIC = 0xA1B2AAAAu;
// A frame whose dwReserved holds the CRC-32C of the block's file bytes.
// Readers that take every magic alike (and leave dwReserved alone) read
// such blocks unchanged; frames with DATA_BLOCK_MAGIC carry no checksum.
constexpr uint32_t DATA_BLOCK_MAGIC_CHECKSUM = 0xA1B2C32Cu;
constexpr uint32_t MAX_BLOCK_LENGTH = 65535;       // compressed streams carry 16-bit lengths

// A file time: 100-nanosecond units since 1601-01-01 UTC, in the two 32-bit
// halves the file system uses.
#pragma pack(push, 1)

struct TARN_FILETIME {
  uint32_t dwLowDateTime;
  uint32_t dwHighDateTime;
};
static_assert(sizeof(TARN_FILETIME) == 8);

struct LONG_FILE_DATA {
  uint32_t dwFileAttributes;
  uint32_t dwReserved;
  TARN_FILETIME ftCreationTime;
  TARN_FILETIME ftLastAccessTime;
  TARN_FILETIME ftLastWriteTime;
  uint32_t dwFileSize;
  char szFileName[ENTRY_NAME_SIZE];
};
static_assert(sizeof(LONG_FILE_DATA) == LONG_FILE_DATA_SIZE);

struct DATA_BLOCK_HEADER {
  uint32_t dwMagic;          // DATA_BLOCK_MAGIC or DATA_BLOCK_MAGIC_CHECKSUM
  uint32_t dwCompressed;     // 1 = compressed, anything else = stored
  uint32_t dwStoredSize;     // bytes after this header
  uint32_t dwReserved;       // the checksum under DATA_BLOCK_MAGIC_CHECKSUM, else 0
};
static_assert(sizeof(DATA_BLOCK_HEADER) == DATA_BLOCK_HEADER_SIZE);

#pragma pack(pop)

// A file time's two halves as one count of 100-nanosecond units, and back.
inline uint64_t FileTimeTicks(const TARN_FILETIME& time) {
  return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}
inline TARN_FILETIME FileTimeFromTicks(uint64_t ticks) {
  return TARN_FILETIME{static_cast<uint32_t>(ticks & 0xFFFFFFFFu), static_cast<uint32_t>(ticks >> 32)};
}
