/*
 * Reads the headers of a PE32 image into a PeLayout, maps virtual addresses to file offsets and
 * computes the image checksum. ParsePe32 follows the chain from DOS header to PE header, optional
 * header and section table, checking each range against the file size before copying from it. The
 * address lookups work on the section table it filled, so they need a layout from a parse that
 * returned Ok.
 */
#include "image/pe/pe_image.h"

#include <cstring>

namespace tarn::pe {

const char* PeStatusText(PeStatus status) {
  switch (status) {
    case PeStatus::Ok: return "ok";
    case PeStatus::NotPe32: return "not a PE32 image";
    case PeStatus::Malformed: return "damaged image headers or resource tree";
    case PeStatus::NotFound: return "resource not found";
    case PeStatus::CannotRewrite: return "resource section cannot be rewritten safely";
  }
  return "unknown";
}

namespace {
constexpr uint32_t kMaxSections = 96;  // the loader's own limit

// Written with a subtraction because offset + length could wrap; the first test keeps size -
// offset from going below zero.
bool Fits(size_t size, uint64_t offset, uint64_t length) {
  return offset <= size && length <= size - offset;
}
}  // namespace

PeStatus ParsePe32(const uint8_t* image, size_t size, PeLayout* layout) {
  *layout = PeLayout{};
  uint16_t magic = 0;
  // 0x40 bytes cover the DOS header, including the 4-byte PE offset at 0x3C that is read below.
  if (!Fits(size, 0, 0x40)) return PeStatus::NotPe32;
  std::memcpy(&magic, image, 2);
  if (magic != kDosMagic) return PeStatus::NotPe32;
  uint32_t peOffset = 0;
  std::memcpy(&peOffset, image + kDosLfanewOffset, 4);
  uint32_t signature = 0;
  // Covers the signature, the file header and the optional header's magic, 4 + 20 + 2 = 26 bytes,
  // so the three copies that follow need no checks of their own.
  if (!Fits(size, peOffset, 4 + sizeof(PeFileHeader) + 2)) return PeStatus::NotPe32;
  std::memcpy(&signature, image + peOffset, 4);
  if (signature != kPeSignature) return PeStatus::NotPe32;
  layout->peOffset = peOffset;
  std::memcpy(&layout->file, image + peOffset + 4, sizeof(PeFileHeader));
  layout->optionalOffset = peOffset + 4 + sizeof(PeFileHeader);
  uint16_t optMagic = 0;
  std::memcpy(&optMagic, image + layout->optionalOffset, 2);
  if (optMagic != kPe32Magic) return PeStatus::NotPe32;
  // A PE32 optional header with all 16 data directories; shorter ones are
  // legal but too rare in stubs to be worth the risk of misreading.
  if (layout->file.SizeOfOptionalHeader < sizeof(PeOptionalHeader32)) return PeStatus::Malformed;
  if (!Fits(size, layout->optionalOffset, sizeof(PeOptionalHeader32))) return PeStatus::Malformed;
  std::memcpy(&layout->optional, image + layout->optionalOffset, sizeof(PeOptionalHeader32));
  if (layout->optional.NumberOfRvaAndSizes < kDataDirectoryCount) return PeStatus::Malformed;
  const PeOptionalHeader32& opt = layout->optional;
  // x & (x - 1) is zero only for powers of two and for zero, which is tested apart: 0x200 & 0x1FF
  // is 0, but 0x300 & 0x2FF is 0x200.
  if (opt.FileAlignment == 0 || (opt.FileAlignment & (opt.FileAlignment - 1)) != 0 ||
      opt.SectionAlignment == 0 || (opt.SectionAlignment & (opt.SectionAlignment - 1)) != 0) {
    return PeStatus::Malformed;
  }
  uint32_t count = layout->file.NumberOfSections;
  if (count == 0 || count > kMaxSections) return PeStatus::Malformed;
  // The section table starts after the size stated in the file header, not after our struct, since
  // the optional header may be longer than 224 bytes.
  uint64_t table = uint64_t(layout->optionalOffset) + layout->file.SizeOfOptionalHeader;
  if (!Fits(size, table, uint64_t(count) * sizeof(PeSectionHeader))) return PeStatus::Malformed;
  layout->sectionTableOffset = static_cast<uint32_t>(table);
  layout->sections.resize(count);
  std::memcpy(layout->sections.data(), image + table, count * sizeof(PeSectionHeader));
  for (const PeSectionHeader& s : layout->sections) {
    // A section without raw data, such as uninitialised data, has no bytes in the file, so its
    // file pointer is not checked.
    if (s.SizeOfRawData != 0 && !Fits(size, s.PointerToRawData, s.SizeOfRawData)) {
      return PeStatus::Malformed;
    }
    // Keeps the end of each section within 32 bits.
    if (uint64_t(s.VirtualAddress) + s.VirtualSize > 0xFFFFFFFFull) return PeStatus::Malformed;
  }
  return PeStatus::Ok;
}

int PeLayout::SectionOfRva(uint32_t rva) const {
  for (size_t i = 0; i < sections.size(); ++i) {
    const PeSectionHeader& s = sections[i];
    // A VirtualSize of 0 falls back to the raw size; otherwise such a section would contain no
    // address at all.
    uint32_t span = s.VirtualSize != 0 ? s.VirtualSize : s.SizeOfRawData;
    if (rva >= s.VirtualAddress && rva - s.VirtualAddress < span) return static_cast<int>(i);
  }
  return -1;
}

bool PeLayout::RvaToOffset(uint32_t rva, uint32_t size, size_t fileSize, uint32_t* offset) const {
  int index = SectionOfRva(rva);
  if (index < 0) return false;
  const PeSectionHeader& s = sections[static_cast<size_t>(index)];
  uint64_t inSection = uint64_t(rva) - s.VirtualAddress;
  // A section can be larger in memory than on disk. With VirtualSize 0x3000 and 0x1000 raw bytes,
  // an address 0x2000 into it is valid but has no file offset.
  if (inSection + size > s.SizeOfRawData) return false;  // bytes not backed by the file
  uint64_t off = uint64_t(s.PointerToRawData) + inSection;
  if (!Fits(fileSize, off, size)) return false;
  *offset = static_cast<uint32_t>(off);
  return true;
}

uint32_t ComputePeChecksum(const uint8_t* image, size_t size, uint32_t checksumOffset) {
  auto byteAt = [&](size_t i) -> uint32_t {
    if (i >= size) return 0;
    // The checksum field counts as zero, so the result does not depend on the value stored there.
    if (i >= checksumOffset && i - checksumOffset < 4) return 0;  // the field itself
    return image[i];
  };
  uint64_t sum = 0;
  for (size_t i = 0; i < size; i += 2) {
    // Adds 16-bit little-endian words; with an odd size the last byte is paired with a zero.
    sum += byteAt(i) | (byteAt(i + 1) << 8);
    // Folds the carry back into the low 16 bits: 0xFFFF + 2 = 0x10001 becomes 0x0001 + 1 = 2.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  // The file size is added after folding, so the result may exceed 16 bits.
  return static_cast<uint32_t>((sum & 0xFFFF) + size);
}

}  // namespace tarn::pe
