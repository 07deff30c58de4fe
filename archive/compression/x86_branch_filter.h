#pragma once
// The x86 branch filter of solid groups (SOLID_METHOD_LZMA_X86): the 32-bit
// displacement of every CALL (E8) and JMP (E9) that looks like a near
// branch is turned from relative to absolute before LZMA coding, so that
// repeated calls of one function repeat the same bytes. The transform is
// the one of the common x86 BCJ filter, so that its output is checked
// byte for byte against liblzma's.
//
// Both directions work in place on one whole buffer whose first byte sits
// at startPosition of the stream (positions wrap at 2^32). An opcode among
// the last four bytes has no whole operand there and stays as it is; a
// buffer shorter than five bytes is left unchanged. The result is the
// number of leading bytes the filter went through: size, or up to four
// less.
#include <cstddef>
#include <cstdint>

namespace tarn {

// An opcode and its 32-bit operand.
constexpr size_t X86_BRANCH_SPAN = 5;

// Undoes X86BranchEncode of the same buffer and start position.
size_t X86BranchDecode(uint8_t* data, size_t size, uint32_t startPosition);

}  // namespace tarn
