// The writing side of the packed index: the chain and the catalogue coded
// as one raw LZMA stream behind its header.
#include <cstring>
#include <utility>

#include "archive/compression/write/lzma_encoder.h"
#include "archive/format/catalogue_records.h"
#include "archive/format/result_codes.h"
#include "archive/structure/packed_index.h"

namespace tarn::structure {

namespace {

// The catalogue's table is text-like (names, varints), which literal
// context bits help; the chain (slots of 32 bytes behind 49-byte headers,
// nearly all zeros and repeated positions) gains nothing from position
// bits. On the benchmark corpus this packs 36 blocks and a table of 138,324
// bytes to 40,127 (lc 0 gives 41,750; pb 2, 40,461).
tarn_codec::LzmaEncoderSettings IndexSettings(size_t length) {
  tarn_codec::LzmaEncoderSettings settings;
  settings.props.lc = 3;
  settings.props.lp = 0;
  settings.props.pb = 0;
  settings.props.dictionary = tarn_codec::LzmaDictionaryFor(length, tarn_codec::LZMA_DICTIONARY_LIMIT);
  return settings;
}

tarn::Status OutOfLimits(const char* what, size_t size) {
  return std::move(tarn::Status::Failure(TARN_ERR_WRITE, nullptr, what).Add(static_cast<int64_t>(size)).Add(" bytes"));
}

}  // namespace

tarn::Status PackIndex(const std::vector<uint8_t>& chain, const std::vector<uint8_t>& catalogue,
                       std::vector<uint8_t>& record) {
  const size_t blocks = chain.size() / DESCRIPTOR_BLOCK_SIZE;
  if (blocks == 0 || blocks > PACKED_INDEX_BLOCK_LIMIT || chain.size() % DESCRIPTOR_BLOCK_SIZE != 0)
    return OutOfLimits("the packed index cannot hold a chain of ", chain.size());
  if (catalogue.size() < CATALOGUE_HEADER_SIZE || catalogue.size() > PACKED_INDEX_UNPACKED_LIMIT - chain.size())
    return OutOfLimits("the packed index cannot hold an entry catalogue of ", catalogue.size());
  std::vector<uint8_t> unpacked(chain);
  unpacked.insert(unpacked.end(), catalogue.begin(), catalogue.end());
  PACKED_INDEX_HEADER header;
  std::memset(&header, 0, sizeof(header));
  std::vector<uint8_t> stream;
  const int coded = tarn_codec::EncodeLzmaStream(unpacked.data(), unpacked.size(), IndexSettings(unpacked.size()),
                                                 stream, header.abProperties);
  if (coded != TARN_OK) return tarn::Status::Failure(coded, nullptr, "cannot pack the index");
  if (stream.size() > unpacked.size())
    return tarn::Status::Failure(TARN_ERR_COMPRESS, nullptr, "the index packs to more bytes than it holds");
  header.dwMagic = PACKED_INDEX_MAGIC;
  header.dwBlockCount = static_cast<uint32_t>(blocks);
  header.dwCatalogueSize = static_cast<uint32_t>(catalogue.size());
  header.dwPackedSize = static_cast<uint32_t>(stream.size());
  header.dwUnpackedSize = static_cast<uint32_t>(unpacked.size());
  header.dwCoding = PACKED_INDEX_CODING_LZMA;
  header.dwChecksum = PackedIndexChecksum(header, stream.data(), stream.size());
  record.resize(sizeof(header) + stream.size());
  std::memcpy(record.data(), &header, sizeof(header));
  std::memcpy(record.data() + sizeof(header), stream.data(), stream.size());
  return tarn::Status::Ok();
}

}  // namespace tarn::structure
