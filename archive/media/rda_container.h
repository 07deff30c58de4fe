#pragma once
// The package container: a small directory-based file format found at the
// end of an executable image (or standing alone). Its one entry that matters
// is the payload "TKDATA", which holds the archive.
//
// Free functions over an open RDA_FILE, which owns its table of open
// entries: containers opened separately (one per thread, say) share nothing,
// while one container is used by one thread at a time. Results: 0 success;
// -1 for a format, state, argument or I/O-count failure; a positive
// C-runtime error number when an open or seek fails; byte counts from reads
// and writes.
#include <cstdint>
#include <memory>

constexpr uint32_t RDA_SIGNATURE = 0x46414452;        // "RDAF"
constexpr uint32_t RDA_VERSION = 0x00010000;
constexpr uint32_t RDA_FORMAT = 1;
constexpr uint32_t RDA_DIR_SIGNATURE = 0x52494452;    // "RDIR"
constexpr uint32_t RDA_HEADER_SIZE = 20;
constexpr uint32_t RDA_ENTRY_NAME_SIZE = 28;
constexpr uint32_t RDA_DIRECTORY_ENTRY_SIZE = 48;
constexpr uint32_t RDA_ENTRIES_PER_BLOCK = 32;
constexpr uint32_t RDA_DIRECTORY_BLOCK_SIZE = 12 + RDA_ENTRIES_PER_BLOCK * RDA_DIRECTORY_ENTRY_SIZE;  // 1548
constexpr int RDA_MAX_OPEN = 20;
constexpr uint32_t RDA_CACHE_SIZE = 8192;
constexpr uint32_t RDA_DIRECT_READ_MIN = 4096;        // reads this large bypass the cache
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

// The open-entry table of one container (defined with the functions).
struct RdaTable;
struct RdaTableDeleter {
  void operator()(RdaTable* table) const;
};

// The open container: descriptor (-1 when closed), base offset in the file
// and its open-entry table (made by RDAattach). Movable, not copyable.
struct RDA_FILE {
  int fd = -1;
  uint32_t dwBase = 0;
  std::unique_ptr<RdaTable, RdaTableDeleter> table;
};

// A directory search in progress.
struct RDA_FIND {
  uint32_t dwBlock = 0;                  // current directory block
  int nIndex = -1;                       // last entry returned in it
  char szPattern[RDA_ENTRY_NAME_SIZE] = {};
};

int RDAattach(int fd, RDA_FILE* c);
int RDAopenfile(const char* path, int readOnly, RDA_FILE* c);
void RDAdetach(RDA_FILE* c);
int RDAfindfirst(RDA_FILE* c, RDA_FIND* f);
int RDAfindnext(RDA_FILE* c, RDA_FIND* f);
int RDAfindpayload(RDA_FILE* c, uint32_t* blockOffset, int* index, RDA_DIRECTORY_BLOCK* block);
int RDAopen(RDA_FILE* c);
int RDAcreat(RDA_FILE* c);
int RDAread(RDA_FILE* c, int handle, void* buffer, uint32_t count);
int RDAwrite(RDA_FILE* c, int handle, const void* data, uint32_t count);
int RDAlseek(RDA_FILE* c, int handle, uint32_t position);
int RDAclose(RDA_FILE* c, int handle);
// The current size of the open entry handle, or -1.
int64_t RDAsize(const RDA_FILE* c, int handle);
// 1 when handle names an entry in use (a handle, not an error number).
int RDAisopen(const RDA_FILE* c, int handle);
int RDApatternok(const char* pattern);
int RDAmatch(const char* pattern, const char* name);

// Starts a container at the end of the image at path: pads the image to a
// multiple of 1024 bytes, stores the locator word at 0x12 and appends an
// empty RDA_HEADER. Returns 0, TARN_ERR_SOURCE_OPEN (open or seek failed)
// or TARN_ERR_WRITE (short write). The file is closed in every case.
int RDAstartimage(const char* path);
