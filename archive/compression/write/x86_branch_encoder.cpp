/*
 * Runs the shared branch transform in its encoding direction, in the caller's own buffer.
 */
#include "archive/compression/write/x86_branch_encoder.h"

#include "archive/compression/x86_branch_transform.h"

namespace tarn {

size_t X86BranchEncode(uint8_t* data, size_t size, uint32_t startPosition) {
  return X86BranchConvert(data, size, startPosition, true);
}

}  // namespace tarn
