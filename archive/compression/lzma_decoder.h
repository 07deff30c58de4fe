#pragma once
// Decodes one raw LZMA stream (lzma_props.h) of a known decoded length,
// piece by piece, with the decoder every reader of the format carries, so
// that all of them reach the same verdict on every stream. The dictionary
// the stream declares is held to a limit before anything is allocated.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "archive/compression/lzma_props.h"
#include "base/status.h"

namespace tarn_codec {

class LzmaStreamDecoder {
 public:
  LzmaStreamDecoder();
  ~LzmaStreamDecoder();
  LzmaStreamDecoder(const LzmaStreamDecoder&) = delete;
  LzmaStreamDecoder& operator=(const LzmaStreamDecoder&) = delete;

  // Starts a stream of decodedSize bytes with these property bytes. Refuses
  // (TARN_ERR_DECODE, saying why) properties that name no coding and a
  // dictionary above dictionaryLimit, before allocating; TARN_ERR_NO_SCRATCH
  // when the memory cannot be had. The room taken is the dictionary, but no
  // more than decodedSize: no match reaches further back than that.
  tarn::Status Start(const uint8_t properties[LZMA_PROPERTIES_SIZE], uint64_t decodedSize,
                     uint32_t dictionaryLimit);

  // Decodes from input (inputSize bytes; consumed receives how many were
  // used) into output (room bytes; produced receives how many were made),
  // never past the stream's decoded length. TARN_ERR_DECODE for damage.
  int Decode(const uint8_t* input, size_t inputSize, size_t& consumed, uint8_t* output, size_t room,
             size_t& produced);

  // Every decoded byte made and the stream ended there (with or without
  // its end mark). The caller checks that no input is left over.
  bool Finished() const;
  uint64_t Remaining() const { return m_remaining; }

 private:
  struct State;
  std::unique_ptr<State> m_state;
  uint64_t m_remaining = 0;
  bool m_ended = false;
};

}  // namespace tarn_codec
