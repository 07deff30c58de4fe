#pragma once
// What the stub's loader and its packer (sfx/pack_stub.py) share: the
// loader's parameter block. The packer finds it in the loader's section by
// its marker and fills in the rest; every field is a little-endian 32-bit
// number but the LZMA properties.
//
// The packed sections (the stub's code and data, contiguous in memory) keep
// their addresses and sizes; the file bytes of the first of them are the
// payload instead: the image stream (the bytes of the packed range from its
// start, raw LZMA) followed by the relocation stream (base-relocation blocks
// of the packed range, raw LZMA, same properties).
#include <stdint.h>

#define TARN_LOADER_MARKER "TarnSfxLoaderPrm"
#define TARN_LOADER_MARKER_SIZE 16
#define TARN_LOADER_PROPS_SIZE 5

// Filters the packer applied before compressing: the loader undoes them
// after decoding, before it checks what it decoded.
// The x86 branch conversion (archive/compression/x86_branch_filter.h) over
// the first filteredSize bytes of the image stream, the packed range's
// address (packedRva) as its start position.
#define TARN_LOADER_FILTER_X86 1u

typedef struct TarnLoaderParams {
  char marker[TARN_LOADER_MARKER_SIZE];
  uint32_t linkedBase;       // the image base the packed bytes' addresses are for
  uint32_t packedRva;        // the first packed section
  uint32_t packedSize;       // up to the end of the last one in memory
  uint32_t imageSize;        // the image stream once decoded (<= packedSize)
  uint32_t imageStreamSize;  // its compressed bytes; 0: the image is not packed
  uint32_t relocSize;        // the relocation blocks once decoded
  uint32_t relocStreamSize;
  uint32_t filters;          // TARN_LOADER_FILTER_*
  uint32_t filteredSize;
  uint32_t checksum;         // FNV-1a of the decoded image (filters undone), then of the relocation blocks
  uint8_t props[TARN_LOADER_PROPS_SIZE];  // LZMA: lc/lp/pb byte, dictionary size
  uint8_t reserved[3];
} TarnLoaderParams;
