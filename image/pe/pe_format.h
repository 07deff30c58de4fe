#pragma once
// On-disk records of a PE32 image, as far as resource editing needs them.
// All little-endian; read and written only through memcpy at checked offsets.
#include <cstdint>

namespace tarn::pe {

constexpr uint16_t kDosMagic = 0x5A4D;         // "MZ"
constexpr uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr uint16_t kPe32Magic = 0x010B;        // optional header of a 32-bit image
constexpr uint32_t kDosLfanewOffset = 0x3C;
constexpr uint32_t kDataDirectoryCount = 16;
constexpr uint32_t kDirSecurity = 4;           // the one data directory holding a file offset
constexpr uint32_t kDirResource = 2;
constexpr uint32_t kDirBaseReloc = 5;
constexpr uint32_t kDirDebug = 6;
constexpr uint32_t kScnMemDiscardable = 0x02000000;
constexpr uint16_t kResourceTypeVersion = 16;
constexpr uint16_t kResourceTypeRcData = 10;

#pragma pack(push, 1)
struct PeFileHeader {
  uint16_t Machine;
  uint16_t NumberOfSections;
  uint32_t TimeDateStamp;
  uint32_t PointerToSymbolTable;
  uint32_t NumberOfSymbols;
  uint16_t SizeOfOptionalHeader;
  uint16_t Characteristics;
};
static_assert(sizeof(PeFileHeader) == 20);

struct PeDataDirectory {
  uint32_t VirtualAddress;
  uint32_t Size;
};
static_assert(sizeof(PeDataDirectory) == 8);

struct PeOptionalHeader32 {
  uint16_t Magic;
  uint8_t MajorLinkerVersion;
  uint8_t MinorLinkerVersion;
  uint32_t SizeOfCode;
  uint32_t SizeOfInitializedData;
  uint32_t SizeOfUninitializedData;
  uint32_t AddressOfEntryPoint;
  uint32_t BaseOfCode;
  uint32_t BaseOfData;
  uint32_t ImageBase;
  uint32_t SectionAlignment;
  uint32_t FileAlignment;
  uint16_t MajorOperatingSystemVersion;
  uint16_t MinorOperatingSystemVersion;
  uint16_t MajorImageVersion;
  uint16_t MinorImageVersion;
  uint16_t MajorSubsystemVersion;
  uint16_t MinorSubsystemVersion;
  uint32_t Win32VersionValue;
  uint32_t SizeOfImage;
  uint32_t SizeOfHeaders;
  uint32_t CheckSum;
  uint16_t Subsystem;
  uint16_t DllCharacteristics;
  uint32_t SizeOfStackReserve;
  uint32_t SizeOfStackCommit;
  uint32_t SizeOfHeapReserve;
  uint32_t SizeOfHeapCommit;
  uint32_t LoaderFlags;
  uint32_t NumberOfRvaAndSizes;
  PeDataDirectory DataDirectory[kDataDirectoryCount];
};
static_assert(sizeof(PeOptionalHeader32) == 224);
constexpr uint32_t kOptCheckSumOffset = 64;    // CheckSum inside the optional header
constexpr uint32_t kOptDataDirOffset = 96;     // DataDirectory inside the optional header

struct PeSectionHeader {
  char Name[8];
  uint32_t VirtualSize;
  uint32_t VirtualAddress;
  uint32_t SizeOfRawData;
  uint32_t PointerToRawData;
  uint32_t PointerToRelocations;
  uint32_t PointerToLinenumbers;
  uint16_t NumberOfRelocations;
  uint16_t NumberOfLinenumbers;
  uint32_t Characteristics;
};
static_assert(sizeof(PeSectionHeader) == 40);

struct PeDebugDirectory {
  uint32_t Characteristics;
  uint32_t TimeDateStamp;
  uint16_t MajorVersion;
  uint16_t MinorVersion;
  uint32_t Type;
  uint32_t SizeOfData;
  uint32_t AddressOfRawData;
  uint32_t PointerToRawData;
};
static_assert(sizeof(PeDebugDirectory) == 28);

struct PeResourceDirectory {
  uint32_t Characteristics;
  uint32_t TimeDateStamp;
  uint16_t MajorVersion;
  uint16_t MinorVersion;
  uint16_t NumberOfNamedEntries;
  uint16_t NumberOfIdEntries;
};
static_assert(sizeof(PeResourceDirectory) == 16);

struct PeResourceDirectoryEntry {
  uint32_t Name;          // high bit: offset of a counted UTF-16 name; else the id
  uint32_t OffsetToData;  // high bit: offset of a subdirectory; else of a data entry
};
static_assert(sizeof(PeResourceDirectoryEntry) == 8);

struct PeResourceDataEntry {
  uint32_t OffsetToData;  // an RVA, not a section offset
  uint32_t Size;
  uint32_t CodePage;
  uint32_t Reserved;
};
static_assert(sizeof(PeResourceDataEntry) == 16);
#pragma pack(pop)

constexpr uint32_t kResourceHighBit = 0x80000000u;

}  // namespace tarn::pe
