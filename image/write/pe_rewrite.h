#pragma once
// Replacing or adding one resource of a PE32 image held in memory.
#include <cstdint>
#include <vector>

#include "image/pe/pe_resources.h"
#include "image/pe/pe_status.h"

namespace tarn::pe {

// Sets resource (type, id, language) of `image` to `data`, keeping every other
// resource. The resource section is rebuilt in place: its sizes, the
// resource directory entry, SizeOfImage, SizeOfInitializedData and the
// checksum are fixed; sections after it are moved in the file (and, for a
// base-relocation section, in memory) and bytes appended after the image
// are kept byte for byte. On any failure `image` is left unchanged.
// CannotRewrite: no resource section to rebuild, a signed image, or a
// section after the resources that cannot be moved.
PeStatus ReplaceResource(std::vector<uint8_t>* image, uint16_t type, uint16_t id, uint16_t language,
                         const std::vector<uint8_t>& data);

// One change of a resource: set (type, id, language) to data, or remove it
// (a missing one is no error).
struct ResourceEdit {
  uint16_t type = 0;
  uint16_t id = 0;
  uint16_t language = 0;
  bool remove = false;
  std::vector<uint8_t> data;
};
// Applies the edits, in order, to a list of leaves.
void ApplyEditsToItems(std::vector<ResourceItem>* items, const std::vector<ResourceEdit>& edits);
// ReplaceResource for several changes, applied in order, in one rebuild.
PeStatus ApplyResourceEdits(std::vector<uint8_t>* image, const std::vector<ResourceEdit>& edits);

}  // namespace tarn::pe
