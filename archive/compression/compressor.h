#pragma once
// The block coder: a dictionary coder without entropy stage. A compressed
// block is COMPRESSED_BLOCK_TAG followed by a stream of 32-bit words (bits
// taken most significant first) and a final padding-count byte.
//
// Every call works on state of its own (locals, and per-thread encoder
// tables), so any number of threads may compress and decompress at once.

#include <cstdint>

#include "archive/format/tarn_api.h"

// First four bytes of every compressed block (bytes 21 17 36 DC on disk).
constexpr uint32_t COMPRESSED_BLOCK_TAG = 0xDC361721u;
constexpr uint32_t COMPRESSED_TAG_SIZE = 4;

// Lengths inside the stream are 16-bit: no block holds more than this.
constexpr uint32_t MAX_BLOCK_DATA = 65535;

// Results of DecodeStream / EncodeStream (DecompressBlock maps the decoder's
// failures to TARN_ERR_DECODE; CompressBlock falls back to a stored copy).
enum CodecStreamResult : int {
  CODEC_OK = 0,
  CODEC_OUTPUT_FULL = 1,      // output would pass its capacity
  CODEC_MALFORMED = 3,        // bad length, cut-off symbol, impossible back-reference
  CODEC_INCOMPRESSIBLE = 4,   // encoder gave up after the first pass
};

class TARN_API CCompressor {
 public:
  CCompressor() = default;
  virtual ~CCompressor();

  // Decodes one compressed block as stored (starting at its tag, which the
  // caller has already checked) into pDest. dwLength: capacity on entry (at
  // most 65535 used), bytes produced on success; unchanged on failure.
  // Returns TARN_OK, TARN_ERR_DECODE, or TARN_ERR_NULL_POINTER. Bytes of
  // pDest beyond the produced length (within the capacity) may be scratched.
  static int DecompressBlock(const void* pBlock, uint32_t dwBlockLength, void* pDest,
                             uint32_t& dwLength);

  // Writes COMPRESSED_BLOCK_TAG plus either the compressed stream (when it is
  // shorter than the source) or the source unchanged into pDest. dwSize:
  // capacity on entry (at most 65535 used for a compressed stream), size
  // written on return. Returns TARN_OK; TARN_ERR_COMPRESS only when the
  // source exceeds 65535 bytes or the destination cannot take length + 4.
  static int CompressBlock(const void* pSource, uint32_t dwLength, void* pDest,
                           uint32_t& dwSize);

  // The stream layer (everything after the tag). wCount: capacity on entry,
  // bytes produced / stream length on CODEC_OK. Results: CodecStreamResult.
  static int DecodeStream(uint8_t* pDest, uint16_t& wCount, const uint8_t* pStream,
                          uint16_t wStreamLength);
  static int EncodeStream(uint8_t* pDest, uint16_t& wCount, const uint8_t* pSource,
                          uint16_t wLength);
};
