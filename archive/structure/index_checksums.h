#pragma once
// The checksums of the index in reserved bytes (descriptor_records.h): one
// over each descriptor block's slots, one over each full entry's record.
#include <cstdint>

#include "archive/format/descriptor_records.h"
#include "archive/format/file_entry_records.h"

namespace tarn::index {

// The checksum of a block whose header is header and whose first
// header.bUsed slots are slots (at most DESCRIPTORS_PER_BLOCK).
uint32_t BlockSlotsChecksum(const DESCRIPTOR_BLOCK_HEADER& header, const unsigned char* slots);
void StampBlockChecksum(DESCRIPTOR_BLOCK_HEADER& header, const unsigned char* slots);
bool HasBlockChecksum(const DESCRIPTOR_BLOCK_HEADER& header);
// True when the header carries no checksum or the slots match it.
bool BlockChecksumHolds(const DESCRIPTOR_BLOCK_HEADER& header, const unsigned char* slots);

void StampRecordChecksum(DESCRIPTOR& slot, const LONG_FILE_DATA& record);
// True when the slot carries no checksum or the record matches it.
bool RecordChecksumHolds(const DESCRIPTOR& slot, const LONG_FILE_DATA& record);

}  // namespace tarn::index
