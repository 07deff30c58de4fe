#pragma once
// The resource tree of a PE32 image as a flat list of leaves, and its
// serialisation back into the bytes of a resource section.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/pe/pe_image.h"

namespace tarn::pe {

// A type or name key: a numeric id, or a UTF-16 name.
struct ResourceKey {
  bool isName = false;
  uint16_t id = 0;
  std::u16string name;

  static ResourceKey Id(uint16_t value) { return ResourceKey{false, value, {}}; }
  bool operator==(const ResourceKey& other) const {
    return isName == other.isName && (isName ? name == other.name : id == other.id);
  }
};

struct ResourceItem {
  ResourceKey type;
  ResourceKey name;
  uint16_t language = 0;
  uint32_t codePage = 0;
  std::vector<uint8_t> data;
};

// Reads every leaf of the image's resource tree. An image without a
// resource directory yields an empty list and Ok.
PeStatus ReadResourceTree(const uint8_t* image, size_t size, const PeLayout& layout,
                          std::vector<ResourceItem>* items);

// Finds (type, id) in any language, or in `language` when it is not kAnyLanguage.
constexpr int kAnyLanguage = -1;
PeStatus FindResourceBytes(const uint8_t* image, size_t size, uint16_t type, uint16_t id,
                           int language, std::vector<uint8_t>* data);

// Lays `items` out as a resource section placed at `sectionRva`: the three
// directory levels (named entries first, each level sorted as the loader's
// binary search expects), the data entries, the names, then the data.
std::vector<uint8_t> BuildResourceSection(const std::vector<ResourceItem>& items, uint32_t sectionRva);

}  // namespace tarn::pe
