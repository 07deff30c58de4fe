#pragma once
// The loader's copy of the LZMA SDK decoder (stub_loader_lzma.c), under
// names of its own: the stub's copy lies in the packed code.
#define LzmaDec_InitDicAndState TarnLoaderLzmaDec_InitDicAndState
#define LzmaDec_Init TarnLoaderLzmaDec_Init
#define LzmaDec_DecodeToDic TarnLoaderLzmaDec_DecodeToDic
#define LzmaDec_DecodeToBuf TarnLoaderLzmaDec_DecodeToBuf
#define LzmaDec_FreeProbs TarnLoaderLzmaDec_FreeProbs
#define LzmaDec_Free TarnLoaderLzmaDec_Free
#define LzmaProps_Decode TarnLoaderLzmaProps_Decode
#define LzmaDec_AllocateProbs TarnLoaderLzmaDec_AllocateProbs
#define LzmaDec_Allocate TarnLoaderLzmaDec_Allocate
#define LzmaDecode TarnLoaderLzmaDecode
#include "LzmaDec.h"

// The loader's memcpy: a plain copy loop, for the decoder and the loader.
void* TarnLoaderCopyBytes(void* to, const void* from, size_t count);
