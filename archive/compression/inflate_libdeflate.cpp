// Raw inflate with libdeflate. The decompressor is allocated once per
// thread and reused, so a block costs no allocation.
#include <libdeflate.h>

#include <memory>

#include "archive/compression/deflate_backend.h"

namespace tarn_codec {
namespace {

struct DecompressorFree {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

bool InflateRawExact(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength) {
  thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFree> d(libdeflate_alloc_decompressor());
  if (!d) return false;
  size_t usedIn = 0;
  size_t produced = 0;
  const libdeflate_result r =
      libdeflate_deflate_decompress_ex(d.get(), in, inLength, out, outLength, &usedIn, &produced);
  return r == LIBDEFLATE_SUCCESS && usedIn == inLength && produced == outLength;
}

}  // namespace tarn_codec
