// The loader's x86 branch filter decoder: the archive library's filter
// compiled once more, renamed (the stub's copy lies in the packed code).
#define X86BranchDecode LoaderX86BranchDecode
#define X86BranchConvert LoaderX86BranchConvert
#include "archive/compression/x86_branch_filter.cpp"
#undef X86BranchDecode
#undef X86BranchConvert

#include "sfx/loader/stub_loader_x86.h"

extern "C" size_t TarnLoaderX86Decode(uint8_t* data, size_t size, uint32_t startPosition) {
  return tarn::LoaderX86BranchDecode(data, size, startPosition);
}
