#pragma once
// The packed index (format version 1.3): the records, slots and solid
// groups of version 1.2 (solid_group_records.h), but the chain of
// descriptor blocks is not spread over the archive. It is kept whole, its
// blocks back to back, packed with the entry catalogue's table as one
// record that the writer appends last, when everything else is written:
//   PACKED_INDEX_HEADER
//   dwPackedSize bytes: one raw LZMA stream (lzma_props.h) that decodes to
//     exactly dwUnpackedSize = dwBlockCount x DESCRIPTOR_BLOCK_SIZE +
//     dwCatalogueSize bytes: the chain, then the catalogue's CATALOGUE_HEADER
//     and its table (catalogue_records.h), uncoded
// The catalogue's slot (the chain's last, DESCRIPTOR_TYPE_CATALOGUE) stays
// where it is, with an empty data range: its table is here.
// The sub-header names the record: llLastBlockPosition holds its archive
// position and dwBlockCount is 0 (no block lies in the archive's body), so
// a reader that walked the body would find no catalogue and refuse the
// archive rather than list nothing. Until the record is written the
// position is 0, and such an archive is refused as unfinished.
//
// Block positions (llNextBlock, and every position a reader is handed for
// a block or a slot) are offsets into the chain, not archive positions:
// block i lies at i x DESCRIPTOR_BLOCK_SIZE, so block i's llNextBlock is
// (i + 1) x DESCRIPTOR_BLOCK_SIZE and 0 in the last. The block checksums of
// version 1.2 are not written: the record's checksum covers every byte.
#include <cstdint>

#include "archive/format/descriptor_records.h"

constexpr uint32_t ARCHIVE_VERSION_MINOR_PACKED_INDEX = 3;

constexpr uint32_t PACKED_INDEX_MAGIC = 0x58444954u;  // "TIDX" on disk
constexpr uint32_t PACKED_INDEX_CODING_LZMA = 1;      // raw LZMA (LZMA1)
constexpr uint32_t PACKED_INDEX_HEADER_SIZE = 36;
// The most a reader unpacks (and a writer packs), the 64 MiB that bounds
// every other allocation a reader makes for one record; so at most 16,190
// blocks, over two million descriptors.
constexpr uint32_t PACKED_INDEX_UNPACKED_LIMIT = 64u << 20;
constexpr uint32_t PACKED_INDEX_BLOCK_LIMIT = PACKED_INDEX_UNPACKED_LIMIT / DESCRIPTOR_BLOCK_SIZE;

#pragma pack(push, 1)
struct PACKED_INDEX_HEADER {
  uint32_t dwMagic;          // PACKED_INDEX_MAGIC
  uint32_t dwBlockCount;     // blocks in the chain, 1 to PACKED_INDEX_BLOCK_LIMIT
  uint32_t dwCatalogueSize;  // the catalogue's header and table after the chain
  uint32_t dwPackedSize;     // bytes of the stream after this header
  uint32_t dwUnpackedSize;   // dwBlockCount x DESCRIPTOR_BLOCK_SIZE + dwCatalogueSize
  uint32_t dwCoding;         // PACKED_INDEX_CODING_LZMA
  uint8_t abProperties[5];   // lc/lp/pb byte and dictionary size of the stream
  uint8_t abReserved[3];     // zeros
  uint32_t dwChecksum;       // CRC-32C of bytes 0-31 of this header and the packed bytes
};
#pragma pack(pop)
static_assert(sizeof(PACKED_INDEX_HEADER) == PACKED_INDEX_HEADER_SIZE);
