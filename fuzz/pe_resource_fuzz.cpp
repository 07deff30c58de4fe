// Arbitrary bytes as a PE32 image: parse, walk the resource tree, and
// rewrite the version resource; nothing may be read or written outside the
// buffers, and a rewritten image must parse again with the new resource.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/pe/pe_image.h"
#include "image/pe/pe_resources.h"
#include "image/write/pe_rewrite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarn::pe;
  PeLayout layout;
  if (ParsePe32(data, size, &layout) != PeStatus::Ok) return 0;
  std::vector<ResourceItem> items;
  ReadResourceTree(data, size, layout, &items);
  std::vector<uint8_t> found;
  FindResourceBytes(data, size, kResourceTypeVersion, 1, kAnyLanguage, &found);
  ComputePeChecksum(data, size, layout.optionalOffset + kOptCheckSumOffset);

  std::vector<uint8_t> image(data, data + size);
  const std::vector<uint8_t> version(size % 700 + 1, 0x5A);
  if (ReplaceResource(&image, kResourceTypeVersion, 1, 1033, version) == PeStatus::Ok) {
    std::vector<uint8_t> back;
    if (FindResourceBytes(image.data(), image.size(), kResourceTypeVersion, 1, 1033, &back) != PeStatus::Ok ||
        back != version) {
      std::abort();
    }
  }
  return 0;
}
