// The raw LZMA reader over the decoder sources the build compiles in
// (LzmaDec.c); the dictionary is allocated here, sized to the stream.
#include "archive/compression/lzma_decoder.h"

extern "C" {
#include "LzmaDec.h"
}

#include <cstdlib>
#include <new>
#include <utility>

#include "archive/format/result_codes.h"

namespace tarn_codec {
namespace {

// A null from malloc makes LzmaDec_Allocate fail, which Start reports as TARN_ERR_NO_SCRATCH.
void* Allocate(void*, size_t size) { return std::malloc(size); }
void Release(void*, void* address) { std::free(address); }
ISzAlloc g_allocator = {Allocate, Release};

}  // namespace

struct LzmaStreamDecoder::State {
  CLzmaDec decoder;
  bool allocated = false;
  // Construct clears the decoder's pointers but allocates nothing, so the destructor calls
  // LzmaDec_Free only once Start has set allocated.
  State() { LzmaDec_Construct(&decoder); }
  ~State() {
    if (allocated) LzmaDec_Free(&decoder, &g_allocator);
  }
};

LzmaStreamDecoder::LzmaStreamDecoder() = default;
LzmaStreamDecoder::~LzmaStreamDecoder() = default;

tarn::Status LzmaStreamDecoder::Start(const uint8_t properties[LZMA_PROPERTIES_SIZE], uint64_t decodedSize,
                                      uint32_t dictionaryLimit) {
  // Dropping the old state first frees its dictionary before a new one is requested, and leaves
  // Decode answering TARN_ERR_DECODE if this Start fails.
  m_state.reset();
  m_remaining = 0;
  m_ended = false;
  LzmaProperties p;
  if (!DecodeLzmaProperties(properties, p)) return tarn::Status::Failure(TARN_ERR_DECODE, "the LZMA properties name no coding");
  if (p.dictionary > dictionaryLimit)
    return std::move(tarn::Status::Failure(TARN_ERR_DECODE, "the LZMA dictionary of ")
                         .Add(int64_t{p.dictionary})
                         .Add(" bytes is above the limit of ")
                         .Add(int64_t{dictionaryLimit}));
  // Matches reach back at most to the stream's first byte.
  uint32_t room = p.dictionary;
  // The cast loses nothing, since decodedSize is below a 32-bit value here. With 8 MiB declared, a
  // 10,000-byte stream gets 10,000 and a 100-byte one is raised to 4096.
  if (decodedSize < room) room = static_cast<uint32_t>(decodedSize);
  if (room < LZMA_DICTIONARY_MIN) room = LZMA_DICTIONARY_MIN;
  uint8_t sized[LZMA_PROPERTIES_SIZE];
  p.dictionary = room;
  // The decoder takes its dictionary size from the property bytes, so the reduced size has to be
  // encoded again.
  EncodeLzmaProperties(p, sized);
  std::unique_ptr<State> state(new (std::nothrow) State);
  if (!state || LzmaDec_Allocate(&state->decoder, sized, LZMA_PROPERTIES_SIZE, &g_allocator) != SZ_OK)
    return std::move(tarn::Status::Failure(TARN_ERR_NO_SCRATCH, "no memory for an LZMA dictionary of ")
                         .Add(int64_t{room})
                         .Add(" bytes"));
  state->allocated = true;
  LzmaDec_Init(&state->decoder);
  m_state = std::move(state);
  m_remaining = decodedSize;
  // An empty stream is finished at once: Decode then consumes nothing.
  m_ended = decodedSize == 0;
  return tarn::Status::Ok();
}

int LzmaStreamDecoder::Decode(const uint8_t* input, size_t inputSize, size_t& consumed, uint8_t* output,
                              size_t room, size_t& produced) {
  consumed = 0;
  produced = 0;
  if (!m_state) return TARN_ERR_DECODE;
  if (m_ended) return TARN_OK;
  bool last = false;
  // With 100 bytes remaining and room for 4096, the decoder is offered 100 and told that the
  // stream must end there. Once nothing remains but the end is unconfirmed, room becomes 0 and
  // further input can still supply the end mark.
  if (room >= m_remaining) {
    room = static_cast<size_t>(m_remaining);
    last = true;
  }
  SizeT outLength = room;
  SizeT inLength = inputSize;
  ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
  const SRes result = LzmaDec_DecodeToBuf(&m_state->decoder, output, &outLength, input, &inLength,
                                          last ? LZMA_FINISH_END : LZMA_FINISH_ANY, &status);
  // Both counts are set before the result is checked, so they also hold on failure.
  consumed = inLength;
  produced = outLength;
  m_remaining -= outLength;
  if (result != SZ_OK) return TARN_ERR_DECODE;
  // An end mark before the last byte is a stream shorter than declared.
  if (status == LZMA_STATUS_FINISHED_WITH_MARK && m_remaining != 0) return TARN_ERR_DECODE;
  // If the decoder still needs input after the last byte, Remaining() is 0 while Finished() stays
  // false.
  if (m_remaining == 0 &&
      (status == LZMA_STATUS_FINISHED_WITH_MARK || status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK))
    m_ended = true;
  return TARN_OK;
}

bool LzmaStreamDecoder::Finished() const { return m_ended; }

}  // namespace tarn_codec
