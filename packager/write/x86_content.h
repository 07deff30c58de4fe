#pragma once
// Whether a solid group's bytes are worth the x86 branch filter: it shrinks
// x86 and x86-64 code by some 3% and leaves text and compressed data
// about as they were, so a group takes it when enough of its bytes are such
// executables (measured in docs/block-methods.md).
#include <cstddef>
#include <cstdint>

// A file's bytes begin as an x86 or x86-64 executable image: PE of machine
// 0x14c or 0x8664, or ELF (little-endian) of machine 3 or 62.
bool IsX86Executable(const uint8_t* bytes, size_t size);

// The filter pays for a group of groupBytes of which x86Bytes are in such
// executables.
bool X86FilterPays(uint64_t x86Bytes, uint64_t groupBytes);

// Literal context bits for a group: the encoder's 3 where at least three
// quarters of its bytes are in such executables (x86-64 code alone grows by
// 0.2% with 4), else 4 (the corpus, half of it executables, shrinks by
// 0.06%).
uint8_t LiteralContextBitsFor(uint64_t x86Bytes, uint64_t groupBytes);
