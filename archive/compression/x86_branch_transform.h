#pragma once
// The one transform of both directions of the x86 branch filter
// (x86_branch_filter.h), shared by the reading side's decoder and the
// writing side's encoder and by no one else: a caller names its direction
// by X86BranchDecode or, on the writing side, X86BranchEncode.
#include <cstddef>
#include <cstdint>

namespace tarn {

// encode: relative to absolute; else back.
size_t X86BranchConvert(uint8_t* data, size_t size, uint32_t startPosition, bool encode);

}  // namespace tarn
