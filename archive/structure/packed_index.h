#pragma once
// The packed index of an archive of version 1.3
// (archive/format/packed_index_records.h): its record checked and its
// chain of descriptor blocks unpacked, every size held to its limit before
// anything is allocated for it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/format/packed_index_records.h"
#include "base/status.h"

namespace tarn::structure {

// CRC-32C of the header's first 32 bytes followed by the packed bytes.
uint32_t PackedIndexChecksum(const PACKED_INDEX_HEADER& header, const uint8_t* packed, size_t packedSize);

// The header of the record at position against the rules that come before
// any allocation: its magic and coding, a block count from 1 to the limit
// and a catalogue at least as long as its header, with the unpacked size
// they call for (at most the limit), and (knownLength >= 0) its packed
// bytes inside the archive. TARN_ERR_DAMAGED_INDEX saying what was found.
tarn::Status CheckPackedIndexHeader(const PACKED_INDEX_HEADER& header, int64_t position, int64_t knownLength);

// The chain and the catalogue (replacing them) from the packed bytes of a
// header that passed CheckPackedIndexHeader: the checksum held, the stream
// decoded to exactly the unpacked size with no byte left over.
// TARN_ERR_DAMAGED_INDEX saying what was found; TARN_ERR_NO_SCRATCH when
// memory runs out.
tarn::Status UnpackIndex(const PACKED_INDEX_HEADER& header, const uint8_t* packed, std::vector<uint8_t>& chain,
                         std::vector<uint8_t>& catalogue);

// The chain's blocks follow each other: block i at offset
// i x DESCRIPTOR_BLOCK_SIZE names block i + 1 as its next, the last names
// none. TARN_ERR_DAMAGED_INDEX saying where it breaks.
tarn::Status CheckPackedChain(const std::vector<uint8_t>& chain, uint32_t blockCount);

// The writing side: the whole record (header and stream, replacing record)
// for chain, whole blocks of DESCRIPTOR_BLOCK_SIZE bytes, and catalogue, the
// catalogue's header and table. TARN_ERR_COMPRESS when it cannot be packed
// (or packs to more than it holds), TARN_ERR_WRITE for a chain or catalogue
// out of the format's limits.
tarn::Status PackIndex(const std::vector<uint8_t>& chain, const std::vector<uint8_t>& catalogue,
                       std::vector<uint8_t>& record);

}  // namespace tarn::structure
