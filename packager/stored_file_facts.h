#pragma once
// What a new entry's record keeps of its source file, the same from every
// host and every build of the same files: the modification time stands for
// the access time (reading the file to pack it moved that one), times may be
// clamped to a release date, and only the attributes that mean something on
// the target are kept.
#include <cstdint>

#include "archive/format/file_entry_records.h"

// Attribute bits a record keeps: read-only, hidden, system. A file with
// none of them is stored as FS_ATTRIBUTE_NORMAL (0x80): Windows reports new
// files with the archive bit (0x20), POSIX hosts never do.
uint32_t StoredAttributes(uint32_t hostAttributes);

// Applies the rules above to a record filled from the source. latestTime
// is a file time (100 ns since 1601); 0 leaves the times unclamped.
void NormaliseStoredFacts(LONG_FILE_DATA& record, uint64_t latestTime);
