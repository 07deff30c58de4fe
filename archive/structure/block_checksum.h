#pragma once
// CRC-32C (Castagnoli) of a block's file bytes, as the data-block frame
// carries it. The processor's instruction is used where the host has one;
// the table below is the same function everywhere else.
#include <cstddef>
#include <cstdint>

// The checksum of length bytes (initial value and final inversion as usual:
// the nine bytes "123456789" give 0xE3069283).
uint32_t BlockChecksum(const void* bytes, size_t length);
// The checksum going on from crc, the checksum of the bytes before these:
// pieces checksummed one after the other give the checksum of the whole.
uint32_t BlockChecksum(uint32_t crc, const void* bytes, size_t length);

namespace tarn::checksum {
// The two ways of computing it, exposed so that tests hold them equal.
uint32_t Crc32cByTable(uint32_t crc, const void* bytes, size_t length);
bool HasCrc32cInstruction();
uint32_t Crc32cByInstruction(uint32_t crc, const void* bytes, size_t length);
}  // namespace tarn::checksum
