#pragma once
// On-disk records of the package container: its header, the directory
// blocks and their entries. All integers are little-endian.
#include <cstdint>

constexpr uint32_t RDA_SIGNATURE = 0x46414452;        // "RDAF"
constexpr uint32_t RDA_VERSION = 0x00010000;
constexpr uint32_t RDA_FORMAT = 1;
constexpr uint32_t RDA_DIR_SIGNATURE = 0x52494452;    // "RDIR"
constexpr uint32_t RDA_HEADER_SIZE = 20;
constexpr uint32_t RDA_ENTRY_NAME_SIZE = 28;
constexpr uint32_t RDA_DIRECTORY_ENTRY_SIZE = 48;
constexpr uint32_t RDA_ENTRIES_PER_BLOCK = 32;
constexpr uint32_t RDA_DIRECTORY_BLOCK_SIZE = 12 + RDA_ENTRIES_PER_BLOCK * RDA_DIRECTORY_ENTRY_SIZE;  // 1548
constexpr uint16_t RDA_ENTRY_KIND = 1;
constexpr uint32_t RDA_IMAGE_ALIGNMENT = 1024;        // container base is a multiple of this
constexpr uint32_t RDA_LOCATOR_OFFSET = 0x12;         // 16-bit word: base / 1024
// Offsets, sizes and positions at or above this are refused: the format's
// offsets are used as signed 32-bit file positions.
constexpr uint32_t RDA_POSITION_LIMIT = 0x80000000u;

constexpr const char RDA_PAYLOAD_NAME[] = "TKDATA";

#pragma pack(push, 1)
struct RDA_HEADER {
  uint32_t dwSignature;   // RDA_SIGNATURE
  uint32_t dwVersion;     // RDA_VERSION
  uint32_t dwFirstBlock;  // offset of the first directory block, 0 = none
  uint32_t dwReserved;
  uint32_t dwFormat;      // RDA_FORMAT
};
static_assert(sizeof(RDA_HEADER) == RDA_HEADER_SIZE);

struct RDA_DIRECTORY_ENTRY {
  char szName[RDA_ENTRY_NAME_SIZE];  // empty = free entry
  uint32_t dwSize;
  uint32_t dwReserved1;
  uint16_t wReserved2;
  uint16_t wKind;
  uint32_t dwDataOffset;
  uint32_t dwReserved3;
};
static_assert(sizeof(RDA_DIRECTORY_ENTRY) == RDA_DIRECTORY_ENTRY_SIZE);

struct RDA_DIRECTORY_BLOCK {
  uint32_t dwSignature;   // RDA_DIR_SIGNATURE
  uint32_t dwNextBlock;   // 0 ends the chain
  uint32_t dwReserved;
  RDA_DIRECTORY_ENTRY aEntries[RDA_ENTRIES_PER_BLOCK];
};
static_assert(sizeof(RDA_DIRECTORY_BLOCK) == RDA_DIRECTORY_BLOCK_SIZE);
#pragma pack(pop)
