#pragma once
// Encodes raw LZMA streams (lzma_props.h) on the host with liblzma, for
// packagers only: readers carry just the decoder.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/compression/lzma_props.h"

namespace tarn_codec {

struct LzmaEncoderSettings {
  int preset = 9;        // 0 to 9
  bool extreme = true;   // the preset's slower, slightly smaller variant
  LzmaProperties props;  // lc/lp/pb and the largest dictionary wanted
};

// Whether this build can encode (liblzma is a host library).
bool LzmaEncoderAvailable();

// Encodes length bytes of source into stream (replaced) as one raw stream
// ending with its end mark; props receives the property bytes a reader
// needs. TARN_OK, TARN_ERR_COMPRESS when liblzma refuses the settings or
// fails, TARN_ERR_NO_SCRATCH when memory runs out.
int EncodeLzmaStream(const uint8_t* source, size_t length, const LzmaEncoderSettings& settings,
                     std::vector<uint8_t>& stream, uint8_t props[LZMA_PROPERTIES_SIZE]);

}  // namespace tarn_codec
