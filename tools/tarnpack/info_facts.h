#pragma once
// What `tarnpack info` reads from a file, before it is shown as text or JSON.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "archive/format/archive_header.h"
#include "archive/format/solid_group_records.h"
#include "image/package_image.h"

namespace tarnpack {

struct Storage {
  const char* kind;
  bool hasBase;
  uint32_t base;
  bool spanned;
  uint32_t setId;       // of a plain archive or volume set
  uint32_t volumeSize;  // from volume 0's header
};

// The package image's version resource, as a version reader sees it.
struct VersionInfo {
  bool present = false;
  std::string fileVersion, productVersion;
  std::vector<std::pair<std::u16string, std::u16string>> strings;
};

// How the blocks of all live entries are coded, from their frames and tags
// alone (nothing is decoded): a count per method.
// One solid group (version 1.2) as its header declares it.
struct SolidGroupFacts {
  uint32_t slot = 0;
  uint32_t entries = 0;
  uint64_t decodedSize = 0;
  uint32_t storedSize = 0;  // its data: header, checksums and stream
  uint32_t dictionary = 0;
  uint32_t chunkSize = 0;
  uint32_t method = SOLID_METHOD_LZMA;
  // lzma, or lzma+x86 with the x86 branch filter before it (the archive
  // opened: no other method is there).
  const char* MethodName() const { return method == SOLID_METHOD_LZMA_X86 ? "lzma+x86" : "lzma"; }
};

struct BlockCensus {
  uint64_t tarn = 0, deflate = 0, stored = 0, unknown = 0;
  std::vector<SolidGroupFacts> groups;
  bool complete = true;        // false: some entry or frame could not be read
  bool catalogueRead = false;  // the archive opened with its catalogue (or needs none)
  uint32_t catalogued = 0;     // entries the catalogue holds
  std::vector<std::string> Methods() const {
    std::vector<std::string> names;
    if (tarn) names.push_back("tarn");
    if (deflate) names.push_back("deflate");
    if (!groups.empty()) names.push_back("lzma");
    if (stored) names.push_back("stored");
    if (unknown) names.push_back("unknown");
    return names;
  }
};

struct InfoFacts {
  const char* path;
  Storage storage;
  ARCHIVE_HEADER header;
  VersionInfo version;
  BlockCensus census;
  tarn::image::PackageImageInfo image;
};

// Header flag names, in bit order.
std::vector<std::string> FlagNames(uint32_t flags);
// A header text as UTF-8, read in the package's code page.
std::string HeaderText(const ARCHIVE_HEADER& h, const char* field, size_t width);
// Version strings are UTF-16: JSON text with every unit outside printable
// ASCII as \uXXXX.
std::string JsonQuote16(const std::u16string& text);
std::string HexBytes(const uint8_t* bytes, size_t n);
// The records' kind is the header's: a compact archive whose catalogue
// cannot be read is still one.
bool HasCompactRecords(const ARCHIVE_HEADER& h);
// The package waits for its application: built with --wait, or cleaning up
// after it (the stub decides the same way).
bool PackageWaits(const InfoFacts& facts);

// The info object (`"schema": 1`, docs/tarnpack-info.schema.json) on stdout.
void PrintInfoJson(const InfoFacts& facts);

}  // namespace tarnpack
