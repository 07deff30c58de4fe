#include "packager/write/x86_content.h"

namespace {

// The file headers looked at (PE: the MS-DOS header's pointer to the PE
// signature, then the machine; ELF: the identification, then e_machine).
constexpr size_t kPeHeaderPointer = 0x3C;
constexpr size_t kPeMachineAfterSignature = 4;
constexpr uint16_t kPeMachineI386 = 0x14C;
constexpr uint16_t kPeMachineAmd64 = 0x8664;
constexpr size_t kElfData = 5;  // 1: little-endian
constexpr size_t kElfMachine = 18;
constexpr uint16_t kElfMachine386 = 3;
constexpr uint16_t kElfMachineX86_64 = 62;

// A group takes the filter from this share of executable bytes on (1/16):
// below it, what the filter saves is a few hundredths of a percent.
constexpr uint64_t kShareDenominator = 16;
// A group "mostly code": at least three quarters of its bytes in x86
// executables. Such groups keep the encoder's usual literal context bits;
// others take one more.
constexpr uint64_t kMostlyX86Numerator = 3;
constexpr uint64_t kMostlyX86Denominator = 4;
constexpr uint8_t kLiteralBitsForCode = 3;
constexpr uint8_t kLiteralBitsForText = 4;

uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Load32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

bool IsX86Pe(const uint8_t* b, size_t size) {
  if (size < kPeHeaderPointer + 4 || b[0] != 'M' || b[1] != 'Z') return false;
  const uint32_t pe = Load32(b + kPeHeaderPointer);
  if (pe > size || size - pe < kPeMachineAfterSignature + 2) return false;
  if (b[pe] != 'P' || b[pe + 1] != 'E' || b[pe + 2] != 0 || b[pe + 3] != 0) return false;
  const uint16_t machine = Load16(b + pe + kPeMachineAfterSignature);
  return machine == kPeMachineI386 || machine == kPeMachineAmd64;
}

bool IsX86Elf(const uint8_t* b, size_t size) {
  if (size < kElfMachine + 2 || b[0] != 0x7F || b[1] != 'E' || b[2] != 'L' || b[3] != 'F') return false;
  if (b[kElfData] != 1) return false;
  const uint16_t machine = Load16(b + kElfMachine);
  return machine == kElfMachine386 || machine == kElfMachineX86_64;
}

}  // namespace

bool IsX86Executable(const uint8_t* bytes, size_t size) { return IsX86Pe(bytes, size) || IsX86Elf(bytes, size); }

bool X86FilterPays(uint64_t x86Bytes, uint64_t groupBytes) {
  // Groups are far below 2^60 bytes: the product does not wrap.
  return x86Bytes != 0 && x86Bytes * kShareDenominator >= groupBytes;
}

uint8_t LiteralContextBitsFor(uint64_t x86Bytes, uint64_t groupBytes) {
  // As above, the products do not wrap.
  return x86Bytes * kMostlyX86Denominator >= groupBytes * kMostlyX86Numerator ? kLiteralBitsForCode
                                                                              : kLiteralBitsForText;
}
