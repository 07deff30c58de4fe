/*
 * Checks a packed index and unpacks it into descriptor blocks and an entry catalogue.
 * CheckPackedIndexHeader comes first, since UnpackIndex allocates and reads by the sizes in the
 * header without checking them again. UnpackIndex compares the checksum, decodes the stream and
 * splits the result, and CheckPackedChain then follows the links between the blocks. What does not
 * fit is reported as TARN_ERR_DAMAGED_INDEX with the values found, while running out of memory has
 * its own code.
 */
#include "archive/structure/packed_index.h"

#include <cstring>
#include <new>
#include <utility>

#include "archive/compression/lzma_decoder.h"
#include "archive/format/catalogue_records.h"
#include "archive/format/result_codes.h"
#include "archive/structure/block_checksum.h"

namespace tarn::structure {

namespace {

// The header's last four bytes hold the checksum itself, which cannot cover its own value.
constexpr size_t kChecksummedHeader = PACKED_INDEX_HEADER_SIZE - sizeof(uint32_t);

tarn::Status Damage(const char* what) { return tarn::Status::Failure(TARN_ERR_DAMAGED_INDEX, nullptr, what); }

}  // namespace

uint32_t PackedIndexChecksum(const PACKED_INDEX_HEADER& header, const uint8_t* packed, size_t packedSize) {
  // The checksum of the two pieces back to back, without copying them.
  return BlockChecksum(BlockChecksum(&header, kChecksummedHeader), packed, packedSize);
}

// The order matters: each number is bounded before a later check computes with it.
tarn::Status CheckPackedIndexHeader(const PACKED_INDEX_HEADER& h, int64_t position, int64_t knownLength) {
  if (h.dwMagic != PACKED_INDEX_MAGIC)
    return Damage("the packed index at the sub-header's position has no index signature");
  if (h.dwCoding != PACKED_INDEX_CODING_LZMA)
    return std::move(Damage("the packed index names coding ").Add(int64_t{h.dwCoding}).Add(", which no reader knows"));
  if (h.dwBlockCount == 0 || h.dwBlockCount > PACKED_INDEX_BLOCK_LIMIT)
    return std::move(Damage("the packed index counts ")
                         .Add(int64_t{h.dwBlockCount})
                         .Add(" descriptor blocks; an index holds 1 to ")
                         .Add(int64_t{PACKED_INDEX_BLOCK_LIMIT}));
  if (h.dwCatalogueSize < CATALOGUE_HEADER_SIZE)
    return std::move(Damage("the packed index's entry catalogue of ")
                         .Add(int64_t{h.dwCatalogueSize})
                         .Add(" bytes is shorter than its header"));
  // Computed in 64 bits, so a large count cannot wrap round to a plausible size. For 3 blocks and
  // a catalogue of 5000 bytes the header must say 3 x DESCRIPTOR_BLOCK_SIZE + 5000.
  const uint64_t unpacked = uint64_t{h.dwBlockCount} * DESCRIPTOR_BLOCK_SIZE + h.dwCatalogueSize;
  if (h.dwUnpackedSize != unpacked)
    return std::move(Damage("the packed index says it unpacks to ")
                         .Add(int64_t{h.dwUnpackedSize})
                         .Add(" bytes, but its ")
                         .Add(int64_t{h.dwBlockCount})
                         .Add(" blocks and its catalogue take ")
                         .Add(static_cast<int64_t>(unpacked)));
  // As dwUnpackedSize equals this sum by now, the limit bounds what UnpackIndex allocates for the
  // chain too.
  if (unpacked > PACKED_INDEX_UNPACKED_LIMIT)
    return std::move(Damage("the packed index unpacks to ")
                         .Add(static_cast<int64_t>(unpacked))
                         .Add(" bytes, more than the ")
                         .Add(int64_t{PACKED_INDEX_UNPACKED_LIMIT})
                         .Add(" a reader takes"));
  // A chain always packs smaller than it is; the limit bounds what a reader
  // allocates for the packed bytes where the archive's length is unknown.
  if (h.dwPackedSize == 0 || h.dwPackedSize > h.dwUnpackedSize)
    return std::move(Damage("the packed index claims ")
                         .Add(int64_t{h.dwPackedSize})
                         .Add(" packed bytes for a chain of ")
                         .Add(int64_t{h.dwUnpackedSize}));
  const int64_t end = position + PACKED_INDEX_HEADER_SIZE + int64_t{h.dwPackedSize};
  // A negative knownLength means the length is unknown and skips the check. Ending exactly at the
  // archive's end is allowed: with a header of 36 bytes, 200 packed bytes at position 1000 end at
  // 1236, which fits an archive of 1236 bytes but not one of 1235.
  if (knownLength >= 0 && end > knownLength)
    return std::move(Damage("the packed index's ")
                         .Add(int64_t{h.dwPackedSize})
                         .Add(" bytes at ")
                         .Add(position + PACKED_INDEX_HEADER_SIZE)
                         .Add(" run past the archive's end at ")
                         .Add(knownLength));
  return tarn::Status::Ok();
}

tarn::Status UnpackIndex(const PACKED_INDEX_HEADER& h, const uint8_t* packed, std::vector<uint8_t>& chain,
                         std::vector<uint8_t>& catalogue) {
  // packed must hold dwPackedSize bytes. The sum is compared before anything is decoded, so
  // damaged bytes do not reach the decoder.
  const uint32_t sum = PackedIndexChecksum(h, packed, h.dwPackedSize);
  if (sum != h.dwChecksum)
    return std::move(Damage("the packed index's checksum does not match: it holds ")
                         .Add(int64_t{h.dwChecksum})
                         .Add(", its bytes give ")
                         .Add(int64_t{sum}));
  tarn_codec::LzmaStreamDecoder decoder;
  tarn::Status started = decoder.Start(h.abProperties, h.dwUnpackedSize, tarn_codec::LZMA_DICTIONARY_LIMIT);
  if (!started.IsOk()) {
    // Only a decoding refusal is retold as damage to the index; other codes go to the caller
    // unchanged.
    if (started.Code() != TARN_ERR_DECODE) return started;
    return std::move(Damage("the packed index cannot be unpacked: ").Add(started.Message()));
  }
#if __cpp_exceptions
  try {
    // chain first takes the whole decoded stream, catalogue included, and is cut to its blocks at
    // the end.
    chain.assign(h.dwUnpackedSize, 0);
    // Sized here, inside the try, so that the copy after decoding needs no allocation.
    catalogue.assign(h.dwCatalogueSize, 0);
  } catch (const std::bad_alloc&) {
    return tarn::Status::Failure(TARN_ERR_NO_SCRATCH, nullptr, "no memory for the packed index");
  }
#else
  // Out of memory ends the stub's run (sfx/worker/runtime_trim.cpp).
  chain.assign(h.dwUnpackedSize, 0);
  catalogue.assign(h.dwCatalogueSize, 0);
#endif
  size_t in = 0, out = 0;
  // One Decode call may take or give only part, so each round goes on from the offsets in and out.
  while (!decoder.Finished()) {
    size_t consumed = 0, produced = 0;
    const int decoded = decoder.Decode(packed + in, h.dwPackedSize - in, consumed, chain.data() + out,
                                       chain.size() - out, produced);
    in += consumed;
    out += produced;
    if (decoded != TARN_OK) return Damage("the packed index's stream is damaged");
    // A round without progress would repeat for ever. Leaving the loop lets the check below report
    // a stream that ended early.
    if (consumed == 0 && produced == 0) break;
  }
  if (!decoder.Finished())
    return std::move(
        Damage("the packed index's stream ends after ").Add(static_cast<int64_t>(out)).Add(" bytes of the chain"));
  // The stream must use up its bytes: if it finishes after 190 of 200, the 10 left over make the
  // index damaged.
  if (in != h.dwPackedSize)
    return std::move(Damage("the packed index's stream leaves ")
                         .Add(static_cast<int64_t>(h.dwPackedSize - in))
                         .Add(" bytes over"));
  const size_t chainSize = size_t{h.dwBlockCount} * DESCRIPTOR_BLOCK_SIZE;
  // The catalogue follows the blocks in the stream and must be copied out before the resize drops
  // it. The header check made the two sizes add up to the chain's length.
  std::memcpy(catalogue.data(), chain.data() + chainSize, catalogue.size());
  chain.resize(chainSize);
  return tarn::Status::Ok();
}

tarn::Status CheckPackedChain(const std::vector<uint8_t>& chain, uint32_t blockCount) {
  // Keeps the header copies below inside the chain. A count of 0 with an empty chain passes here;
  // CheckPackedIndexHeader is what refuses it.
  if (chain.size() != size_t{blockCount} * DESCRIPTOR_BLOCK_SIZE)
    return Damage("the packed index's chain is not its blocks' length");
  for (uint32_t i = 0; i < blockCount; ++i) {
    DESCRIPTOR_BLOCK_HEADER header;
    // Copied out, as a block inside a byte vector need not be aligned for the header.
    std::memcpy(&header, chain.data() + size_t{i} * DESCRIPTOR_BLOCK_SIZE, sizeof(header));
    const bool last = i + 1 == blockCount;
    // Offsets count from the chain's start. Of 3 blocks, the first names 1 x
    // DESCRIPTOR_BLOCK_SIZE, the second 2 x DESCRIPTOR_BLOCK_SIZE and the last 0. Demanding this
    // exact order also rules out loops and links that lead backwards.
    const int64_t expected = last ? 0 : int64_t{i + 1} * DESCRIPTOR_BLOCK_SIZE;
    const int64_t next = header.llNextBlock;
    if (next == expected) continue;
    // A wrong link is told in one of three ways: the chain goes on too long, stops early or jumps
    // elsewhere.
    if (last)
      return std::move(Damage("the descriptor chain goes on at ")
                           .Add(next)
                           .Add(" after the ")
                           .Add(int64_t{blockCount})
                           .Add(" blocks the packed index counts"));
    // A 0 in the second of 3 blocks is reported as ending after 2 of the 3.
    if (next == 0)
      return std::move(Damage("the descriptor chain ends after ")
                           .Add(int64_t{i} + 1)
                           .Add(" of the ")
                           .Add(int64_t{blockCount})
                           .Add(" blocks the packed index counts"));
    return std::move(Damage("descriptor block ")
                         .Add(int64_t{i})
                         .Add(" of the packed index names its next block at ")
                         .Add(next)
                         .Add(", not at ")
                         .Add(expected)
                         .Add(" where it follows"));
  }
  return tarn::Status::Ok();
}

}  // namespace tarn::structure
