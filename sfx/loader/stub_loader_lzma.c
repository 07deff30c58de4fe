// The loader's LZMA decoder: the SDK's decoder compiled once more, renamed
// (stub_loader_lzma.h). It runs before the packed code exists, so it must
// call nothing there: its one library call, memcpy, becomes a copy loop of
// its own (the C runtime's lies behind an import thunk in the packed code).
#include <stddef.h>
#include <string.h>

#include "sfx/loader/stub_loader_lzma.h"

void* TarnLoaderCopyBytes(void* to, const void* from, size_t count) {
  unsigned char* out = (unsigned char*)to;
  const unsigned char* in = (const unsigned char*)from;
  while (count-- != 0) *out++ = *in++;
  return to;
}

#define memcpy TarnLoaderCopyBytes
// Loops rather than unrolled bit trees: 608 bytes less code (the loader is
// not compressed), at the same speed within measurement (4.7 ms for the
// stub's payload either way).
#define _LZMA_SIZE_OPT
#include "LzmaDec.c"
