// Raw inflate with zlib (Windows builds), through its call-back interface:
// that part of zlib reads only raw deflate, so the self-extractor does not
// carry zlib's header parsing and checksums (half the size of its general
// inflater). The data passes through zlib's 32 KiB window into the block's
// buffer; the copy is cheap beside the decoding.
#include <zlib.h>

#include <cstring>
#include <memory>
#include <new>

#include "archive/compression/deflate_backend.h"

namespace tarn_codec {
namespace {

constexpr int kWindowBits = 15;
constexpr uint32_t kWindowSize = 1u << kWindowBits;

struct Input {
  unsigned char* bytes;
  uint32_t length;
  bool given;
};

struct Output {
  uint8_t* dest;
  uint32_t capacity;
  uint32_t written;
};

unsigned GiveInput(void* context, z_const unsigned char** buffer) {
  auto* in = static_cast<Input*>(context);
  if (in->given) return 0;  // asked again: the stream runs past the block
  in->given = true;
  *buffer = in->bytes;
  return in->length;
}

int TakeOutput(void* context, unsigned char* bytes, unsigned length) {
  auto* out = static_cast<Output*>(context);
  if (length > out->capacity - out->written) return 1;  // longer than declared: stop
  std::memcpy(out->dest + out->written, bytes, length);
  out->written += length;
  return 0;
}

}  // namespace

bool InflateRawExact(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength) {
  std::unique_ptr<unsigned char[]> window(new (std::nothrow) unsigned char[kWindowSize]);
  if (!window) return false;
  z_stream s{};
  if (inflateBackInit(&s, kWindowBits, window.get()) != Z_OK) return false;
  Input input{const_cast<unsigned char*>(in), inLength, false};
  Output output{out, outLength, 0};
  s.next_in = nullptr;
  s.avail_in = 0;
  const int r = inflateBack(&s, GiveInput, &input, TakeOutput, &output);
  // Every byte of the block belongs to the stream, and the stream gives
  // exactly the declared length.
  const bool ok = r == Z_STREAM_END && input.given && s.avail_in == 0 && output.written == outLength;
  inflateBackEnd(&s);
  return ok;
}

}  // namespace tarn_codec
