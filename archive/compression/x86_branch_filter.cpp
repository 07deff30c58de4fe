// The x86 branch filter's transform, one pass over the buffer. No table and
// no allocation: the stub's loader may compile this file on its own.
#include "archive/compression/x86_branch_filter.h"

#include "archive/compression/x86_branch_transform.h"

namespace tarn {
namespace {

bool IsBranchOpcode(uint8_t b) { return (b & 0xFE) == 0xE8; }  // E8 or E9
// A near branch reaches less than 16 MiB either way: its operand's top byte
// is 0x00 or 0xFF.
bool IsNearTop(uint8_t b) { return b == 0x00 || b == 0xFF; }

uint32_t Load32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The history of opcodes the pass left as they were, kept as bits by their
// distance behind the current byte: bits 1-3 one left 1-3 bytes back, bits
// 5-7 the same opcode had a near top byte of its own. Bits 0 and 4 take the
// opcode just left; moving on by one byte shifts everything up, and bits 3
// and 7 fall off, so nothing survives four bytes.
constexpr uint32_t kLeftHere = 0x01;
constexpr uint32_t kLeftNearTop = 0x10;
constexpr uint32_t kKeptOnShift = 0x77;
constexpr uint32_t kHistoryDepth = 4;

uint32_t Age(uint32_t history, size_t distance) {
  if (distance >= kHistoryDepth) return 0;
  for (size_t k = 0; k < distance; ++k) history = (history & kKeptOnShift) << 1;  // distance < 4
  return history;
}

}  // namespace

size_t X86BranchConvert(uint8_t* data, size_t size, uint32_t startPosition, bool encode) {
  if (size < X86_BRANCH_SPAN) return 0;
  // The last byte an opcode may stand at with its whole operand inside.
  const size_t lastOpcode = size - X86_BRANCH_SPAN;
  uint32_t history = 0;
  size_t previous = 0;  // the last opcode seen; with an empty history its distance does not matter
  size_t i = 0;
  // Every step moves i on by 1 or 5 bytes and reads no further than i + 4,
  // which is below size while i <= lastOpcode.
  while (i <= lastOpcode) {
    // Most bytes are no opcode: a loop of their own (a third faster).
    while (i <= lastOpcode && !IsBranchOpcode(data[i])) ++i;
    if (i > lastOpcode) break;
    history = Age(history, i - previous);
    previous = i;
    // Converted only with at most one opcode left among the three bytes
    // before (bits 1-3: none, or only one of them) and none of those near.
    const uint32_t before = history >> 1;
    const bool clear = before == 0 || before == 1 || before == 2 || before == 4;
    if (!IsNearTop(data[i + 4]) || !clear) {
      history |= kLeftHere;
      if (IsNearTop(data[i + 4])) history |= kLeftNearTop;
      ++i;
      continue;
    }
    // The address after the operand: positions of the stream, mod 2^32.
    const uint32_t next = startPosition + static_cast<uint32_t>(i) + static_cast<uint32_t>(X86_BRANCH_SPAN);
    const uint32_t operand = Load32(data + i + 1);
    uint32_t target = encode ? operand + next : operand - next;
    if (history != 0) {
      // The opcode left 1, 2 or 3 bytes back has its own top byte at operand
      // byte 2, 1 or 0. Should the converted value put 0x00 or 0xFF there,
      // the bits up to that byte are inverted and the conversion done again.
      // Once is enough: the second result holds the complement of that
      // opcode's top byte there, which was not near (no mark of it).
      const unsigned shift = before == 1 ? 16 : before == 2 ? 8 : 0;
      if (IsNearTop(static_cast<uint8_t>(target >> shift))) {
        const uint32_t flipped = target ^ ((uint32_t{1} << (shift + 8)) - 1);
        target = encode ? flipped + next : flipped - next;
      }
    }
    // 25 significant bits: the top byte repeats bit 24.
    data[i + 1] = static_cast<uint8_t>(target);
    data[i + 2] = static_cast<uint8_t>(target >> 8);
    data[i + 3] = static_cast<uint8_t>(target >> 16);
    data[i + 4] = (target >> 24) & 1 ? 0xFF : 0x00;
    history = 0;
    i += X86_BRANCH_SPAN;
  }
  return i;
}

size_t X86BranchDecode(uint8_t* data, size_t size, uint32_t startPosition) {
  return X86BranchConvert(data, size, startPosition, false);
}

}  // namespace tarn
