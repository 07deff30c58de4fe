#pragma once
// The x86 branch filter's writing direction (x86_branch_filter.h): turns
// the near CALL and JMP displacements of a buffer from relative to
// absolute, in place, before it is LZMA coded.
#include <cstddef>
#include <cstdint>

namespace tarn {

// X86BranchDecode of the result with the same start position gives data
// back. Returns the bytes gone through (x86_branch_filter.h).
size_t X86BranchEncode(uint8_t* data, size_t size, uint32_t startPosition);

}  // namespace tarn
