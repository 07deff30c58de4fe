/*
 * Computes, stamps and compares the checksums kept in the reserved bytes of descriptor blocks and
 * slots. Each sum is stored beside a tag, and the tag alone decides whether a sum is there to
 * compare. A record's stamp changes its slot, and a block's sum covers its used slots, so records
 * are stamped before the block that holds them.
 */
#include "archive/structure/index_checksums.h"

#include <cstring>

#include "archive/structure/block_checksum.h"

namespace tarn::index {
namespace {

// Copied bytewise, since nothing aligns the reserved bytes for a uint32_t.
uint32_t Load32(const uint8_t* bytes) {
  uint32_t value = 0;
  std::memcpy(&value, bytes, sizeof(value));
  return value;
}

void Store(uint8_t* reserved, uint32_t tag, uint32_t checksum) {
  std::memcpy(reserved + INDEX_CHECKSUM_TAG_OFFSET, &tag, sizeof(tag));
  std::memcpy(reserved + INDEX_CHECKSUM_OFFSET, &checksum, sizeof(checksum));
}

bool Tagged(const uint8_t* reserved, uint32_t tag) { return Load32(reserved + INDEX_CHECKSUM_TAG_OFFSET) == tag; }

}  // namespace

uint32_t BlockSlotsChecksum(const DESCRIPTOR_BLOCK_HEADER& header, const unsigned char* slots) {
  // bUsed and llNextBlock first, then the slots: one buffer, one pass.
  constexpr size_t kFields = sizeof(header.bUsed) + sizeof(header.llNextBlock);
  unsigned char bytes[kFields + DESCRIPTORS_PER_BLOCK * DESCRIPTOR_SIZE];
  // A count above DESCRIPTORS_PER_BLOCK would overrun the buffer, so the copy is clamped; the sum
  // still covers bUsed as it stands.
  const unsigned used = header.bUsed < DESCRIPTORS_PER_BLOCK ? header.bUsed : DESCRIPTORS_PER_BLOCK;
  bytes[0] = header.bUsed;
  std::memcpy(bytes + sizeof(header.bUsed), &header.llNextBlock, sizeof(header.llNextBlock));
  // An empty block's slots are not touched, so slots may be null when bUsed is 0.
  if (used != 0) std::memcpy(bytes + kFields, slots, used * DESCRIPTOR_SIZE);
  return BlockChecksum(bytes, kFields + used * DESCRIPTOR_SIZE);
}

void StampBlockChecksum(DESCRIPTOR_BLOCK_HEADER& header, const unsigned char* slots) {
  Store(header.abReserved, DESCRIPTOR_BLOCK_CHECKSUM_TAG, BlockSlotsChecksum(header, slots));
}

bool HasBlockChecksum(const DESCRIPTOR_BLOCK_HEADER& header) {
  return Tagged(header.abReserved, DESCRIPTOR_BLOCK_CHECKSUM_TAG);
}

bool BlockChecksumHolds(const DESCRIPTOR_BLOCK_HEADER& header, const unsigned char* slots) {
  return !HasBlockChecksum(header) ||
         Load32(header.abReserved + INDEX_CHECKSUM_OFFSET) == BlockSlotsChecksum(header, slots);
}

void StampRecordChecksum(DESCRIPTOR& slot, const LONG_FILE_DATA& record) {
  Store(slot.abReserved, DESCRIPTOR_RECORD_CHECKSUM_TAG, BlockChecksum(&record, sizeof(record)));
}

bool RecordChecksumHolds(const DESCRIPTOR& slot, const LONG_FILE_DATA& record) {
  return !Tagged(slot.abReserved, DESCRIPTOR_RECORD_CHECKSUM_TAG) ||
         Load32(slot.abReserved + INDEX_CHECKSUM_OFFSET) == BlockChecksum(&record, sizeof(record));
}

}  // namespace tarn::index
