#pragma once
// An icon file (.ico) as the resources of an image: one RT_ICON image per
// size in the file and the RT_GROUP_ICON directory that names them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarn::image {

constexpr unsigned kResourceTypeIcon = 3;        // RT_ICON
constexpr unsigned kResourceTypeGroupIcon = 14;  // RT_GROUP_ICON
constexpr size_t kIconDirSize = 6;
constexpr size_t kIconFileEntrySize = 16;
constexpr size_t kIconGroupEntrySize = 14;
// More images than any icon file carries; also keeps the ids in 16 bits.
constexpr size_t kIconMaxImages = 256;

struct IconImage {
  uint8_t width, height, colorCount;
  uint16_t planes, bitCount;
  std::vector<uint8_t> data;
};

struct IconFile {
  std::vector<IconImage> images;

  // The group directory, its images numbered firstId, firstId + 1, ...
  std::vector<uint8_t> BuildGroup(uint16_t firstId) const;
};

// Reads an icon file; false with the reason in *error when it is not one
// (wrong header, no images, an image outside the file).
bool ParseIconFile(const uint8_t* data, size_t size, IconFile* icon, std::string* error);

}  // namespace tarn::image
