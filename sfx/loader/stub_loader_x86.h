#pragma once
// The loader's copy of the x86 branch filter's decoder (stub_loader_x86.cpp).
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// tarn::X86BranchDecode (archive/compression/x86_branch_filter.h).
size_t TarnLoaderX86Decode(uint8_t* data, size_t size, uint32_t startPosition);

#ifdef __cplusplus
}
#endif
