// The raw LZMA writer over liblzma.
#include "archive/compression/write/lzma_encoder.h"

#include <lzma.h>

#include "archive/format/result_codes.h"

namespace tarn_codec {

bool LzmaEncoderAvailable() { return true; }

int EncodeLzmaStream(const uint8_t* source, size_t length, const LzmaEncoderSettings& settings,
                     std::vector<uint8_t>& stream, uint8_t props[LZMA_PROPERTIES_SIZE]) {
  lzma_options_lzma options;
  uint32_t preset = static_cast<uint32_t>(settings.preset);
  if (settings.extreme) preset |= LZMA_PRESET_EXTREME;
  // Returns true on failure. It fills the whole options struct, so it must run before the
  // overrides below.
  if (lzma_lzma_preset(&options, preset)) return TARN_ERR_COMPRESS;
  // These four replace the preset's values with those written to props at the end; a raw stream
  // has no header to carry them.
  options.dict_size = settings.props.dictionary;
  options.lc = settings.props.lc;
  options.lp = settings.props.lp;
  options.pb = settings.props.pb;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream coder = LZMA_STREAM_INIT;
  lzma_ret ret = lzma_raw_encoder(&coder, filters);
  if (ret != LZMA_OK) return ret == LZMA_MEM_ERROR ? TARN_ERR_NO_SCRATCH : TARN_ERR_COMPRESS;
  stream.assign(length / 3 + 4096, 0);
  coder.next_in = source;
  coder.avail_in = length;
  coder.next_out = stream.data();
  coder.avail_out = stream.size();
  do {
    // Also grows a full buffer: 4096 bytes become 4096 + 2048 + 4096 = 10240. The resize may move
    // the data, so next_out is recomputed from data().
    if (coder.avail_out == 0) {
      const size_t used = stream.size();
      stream.resize(used + used / 2 + 4096);
      coder.next_out = stream.data() + used;
      coder.avail_out = stream.size() - used;
    }
    // All input is present from the start, hence LZMA_FINISH on each call; LZMA_OK means call
    // again, with more room if output is full.
    ret = lzma_code(&coder, LZMA_FINISH);
  } while (ret == LZMA_OK);
  // Drops the unused tail.
  stream.resize(stream.size() - coder.avail_out);
  lzma_end(&coder);
  if (ret != LZMA_STREAM_END) return ret == LZMA_MEM_ERROR ? TARN_ERR_NO_SCRATCH : TARN_ERR_COMPRESS;
  LzmaProperties declared = settings.props;
  EncodeLzmaProperties(declared, props);
  return TARN_OK;
}

}  // namespace tarn_codec
