// Arbitrary bytes as a packed index record (packed_index_records.h): its
// header, then its packed bytes. Nothing may read or write outside its
// buffers, allocate past the limits, or accept a chain of another length.
//
// Input byte 0 selects the form: odd = the rest is the record as it stands
// (the header's rules and the checksum are exercised); even = the header is
// made to fit the bytes that follow (packed size, a block count, a
// catalogue size and the unpacked size within the limits, the checksum), so
// that the fuzzer spends its time in the stream's decoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/format/catalogue_records.h"
#include "archive/format/result_codes.h"
#include "archive/structure/packed_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 + PACKED_INDEX_HEADER_SIZE) return 0;
  PACKED_INDEX_HEADER header;
  std::memcpy(&header, data + 1, sizeof(header));
  const uint8_t* packed = data + 1 + sizeof(header);
  const size_t packedSize = size - 1 - sizeof(header);
  if ((data[0] & 1) == 0) {
    header.dwMagic = PACKED_INDEX_MAGIC;
    header.dwCoding = PACKED_INDEX_CODING_LZMA;
    header.dwBlockCount = 1 + (header.dwBlockCount - 1) % 64;
    header.dwCatalogueSize = CATALOGUE_HEADER_SIZE + (header.dwCatalogueSize - CATALOGUE_HEADER_SIZE) % 65536;
    header.dwUnpackedSize = header.dwBlockCount * DESCRIPTOR_BLOCK_SIZE + header.dwCatalogueSize;
    header.dwPackedSize = static_cast<uint32_t>(packedSize);
    header.dwChecksum = tarn::structure::PackedIndexChecksum(header, packed, packedSize);
  }
  // The record as the last bytes of an archive of known length.
  const int64_t position = FIRST_BLOCK_POSITION;
  const int64_t length = position + static_cast<int64_t>(sizeof(header) + packedSize);
  if (!tarn::structure::CheckPackedIndexHeader(header, position, length).IsOk()) return 0;
  if (header.dwPackedSize > packedSize) std::abort();  // the length check keeps reads inside
  std::vector<uint8_t> chain, catalogue;
  const tarn::Status unpacked = tarn::structure::UnpackIndex(header, packed, chain, catalogue);
  if (unpacked.IsOk() && (chain.size() != size_t{header.dwBlockCount} * DESCRIPTOR_BLOCK_SIZE ||
                          catalogue.size() != header.dwCatalogueSize))
    std::abort();
  if (unpacked.IsOk()) tarn::structure::CheckPackedChain(chain, header.dwBlockCount);
  if (!unpacked.IsOk() && unpacked.Code() != TARN_ERR_DAMAGED_INDEX && unpacked.Code() != TARN_ERR_NO_SCRATCH)
    std::abort();
  return 0;
}
