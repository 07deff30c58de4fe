#pragma once
// Parsed headers of a PE32 image held in memory. Every offset taken from the
// bytes is checked against the buffer before it is used.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/pe/pe_format.h"
#include "image/pe/pe_status.h"

namespace tarn::pe {

struct PeLayout {
  uint32_t peOffset = 0;            // "PE\0\0"
  uint32_t optionalOffset = 0;      // start of the optional header
  uint32_t sectionTableOffset = 0;  // first section header
  PeFileHeader file{};
  PeOptionalHeader32 optional{};
  std::vector<PeSectionHeader> sections;

  // File offset of `size` bytes at `rva`, or false when they do not lie
  // wholly inside one section's raw data (or the headers).
  bool RvaToOffset(uint32_t rva, uint32_t size, size_t fileSize, uint32_t* offset) const;
  // Index of the section whose virtual range holds `rva`, or -1.
  int SectionOfRva(uint32_t rva) const;
};

PeStatus ParsePe32(const uint8_t* image, size_t size, PeLayout* layout);
inline PeStatus ParsePe32(const std::vector<uint8_t>& image, PeLayout* layout) {
  return ParsePe32(image.data(), image.size(), layout);
}

// The optional-header checksum of the file as it stands (the stored field
// itself is skipped), as the system's image loader computes it.
uint32_t ComputePeChecksum(const uint8_t* image, size_t size, uint32_t checksumOffset);

}  // namespace tarn::pe
