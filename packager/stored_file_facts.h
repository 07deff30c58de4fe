#pragma once
// What a new entry's record keeps of its source file, the same from every
// host and every build of the same files: the modification time stands for
// the access time (reading the file to pack it moved that one), times may be
// clamped to a release date, and only the attributes that mean something on
// the target are kept. Also the one reader of those facts from a source
// (the packager, the block pipeline and the tool all open sources here).
#include <cstdint>

#include "archive/format/file_entry_records.h"
#include "platform/file_handle.h"

// What adding a file reads of its source when it opens it.
struct SourceFacts {
  uint32_t dwAttributes = 0;  // as the host reports them
  TARN_FILETIME ftCreation{};
  TARN_FILETIME ftLastAccess{};
  TARN_FILETIME ftLastWrite{};
  uint64_t qwSize = 0;
};

// Opens path for reading (others may read it meanwhile) and reads its
// facts. The open handle, or kInvalidFile (facts untouched) when the file
// cannot be opened.
tarn::platform::FileHandle OpenSourceFile(const char* path, SourceFacts& facts);

// Attribute bits a record keeps: read-only, hidden, system. A file with
// none of them is stored as FS_ATTRIBUTE_NORMAL (0x80): Windows reports new
// files with the archive bit (0x20), POSIX hosts never do.
uint32_t StoredAttributes(uint32_t hostAttributes);

// Applies the rules above to a record filled from the source. latestTime
// is a file time (100 ns since 1601); 0 leaves the times unclamped.
void NormaliseStoredFacts(LONG_FILE_DATA& record, uint64_t latestTime);

// Fills a new entry's record from its source's facts by the rules above
// (the size must fit the record's 32 bits).
void RecordSourceFacts(const SourceFacts& facts, uint64_t latestTime, LONG_FILE_DATA& record);
