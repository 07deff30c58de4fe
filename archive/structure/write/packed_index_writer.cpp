// The writing side of the packed index: the chain coded as one raw LZMA
// stream behind its header.
#include <cstring>
#include <utility>

#include "archive/compression/write/lzma_encoder.h"
#include "archive/format/result_codes.h"
#include "archive/structure/packed_index.h"

namespace tarn::structure {

namespace {

// A chain is slots of 32 bytes behind 49-byte headers, nearly all zeros
// and repeated positions: no literal context or position bits pay (the
// benchmark corpus's 36 blocks pack to 284 bytes so, 306 with the groups'
// settings).
tarn_codec::LzmaEncoderSettings ChainSettings(size_t length) {
  tarn_codec::LzmaEncoderSettings settings;
  settings.props.lc = 0;
  settings.props.lp = 0;
  settings.props.pb = 0;
  settings.props.dictionary = tarn_codec::LzmaDictionaryFor(length, tarn_codec::LZMA_DICTIONARY_LIMIT);
  return settings;
}

}  // namespace

tarn::Status PackIndex(const std::vector<uint8_t>& chain, std::vector<uint8_t>& record) {
  const size_t blocks = chain.size() / DESCRIPTOR_BLOCK_SIZE;
  if (blocks == 0 || blocks > PACKED_INDEX_BLOCK_LIMIT || chain.size() % DESCRIPTOR_BLOCK_SIZE != 0)
    return std::move(tarn::Status::Failure(TARN_ERR_WRITE, nullptr, "a chain of ")
                         .Add(static_cast<int64_t>(chain.size()))
                         .Add(" bytes is no packed index of whole blocks"));
  PACKED_INDEX_HEADER header;
  std::memset(&header, 0, sizeof(header));
  std::vector<uint8_t> stream;
  const int coded = tarn_codec::EncodeLzmaStream(chain.data(), chain.size(), ChainSettings(chain.size()), stream,
                                                 header.abProperties);
  if (coded != TARN_OK) return tarn::Status::Failure(coded, nullptr, "cannot pack the index");
  if (stream.size() > chain.size())
    return tarn::Status::Failure(TARN_ERR_COMPRESS, nullptr, "the index packs to more bytes than it holds");
  header.dwMagic = PACKED_INDEX_MAGIC;
  header.dwBlockCount = static_cast<uint32_t>(blocks);
  header.dwPackedSize = static_cast<uint32_t>(stream.size());
  header.dwUnpackedSize = static_cast<uint32_t>(chain.size());
  header.dwCoding = PACKED_INDEX_CODING_LZMA;
  header.dwChecksum = PackedIndexChecksum(header, stream.data(), stream.size());
  record.resize(sizeof(header) + stream.size());
  std::memcpy(record.data(), &header, sizeof(header));
  std::memcpy(record.data() + sizeof(header), stream.data(), stream.size());
  return tarn::Status::Ok();
}

}  // namespace tarn::structure
