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

#include "archive/format/container_records.h"

constexpr int RDA_MAX_OPEN = 20;
constexpr uint32_t RDA_CACHE_SIZE = 8192;
constexpr uint32_t RDA_DIRECT_READ_MIN = 4096;        // reads this large bypass the cache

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
