// Arbitrary bytes into the stub's compact inflater and the library
// inflater, with an output length picked by the first input byte: the
// compact one must never read or write outside its buffers (sanitizers),
// and whatever it accepts the library inflater accepts with the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/compression/deflate_backend.h"
#include "archive/compression/inflate_compact.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const uint32_t kLengths[] = {0, 1, 3, 100, 4096, 16384, 32768, 65535};
  const uint32_t length = kLengths[data[0] % 8];
  // Input and output in buffers of their exact size, so any overrun shows.
  std::vector<uint8_t> in(data + 1, data + size);
  std::vector<uint8_t> a(length), b(length);
  const auto n = static_cast<uint32_t>(in.size());
  if (tarn_codec::InflateRawCompact(in.data(), n, a.data(), length)) {
    if (!tarn_codec::InflateRawExact(in.data(), n, b.data(), length) || a != b) __builtin_trap();
  }
  return 0;
}
