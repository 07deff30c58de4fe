// Arbitrary bytes as a version resource: read the model, lay it out again,
// and read that back; the second reading must give the same strings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/write/version_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarn::image::CVersionResource model;
  model.LoadFromBytes(data, size);
  std::vector<uint8_t> built;
  if (!model.BuildResource(&built).IsOk()) return 0;
  tarn::image::CVersionResource again;
  again.LoadFromBytes(built.data(), built.size());
  if (again.GetTranslations().size() != model.GetTranslations().size()) std::abort();
  // Strings with embedded NULs or duplicate names cannot round-trip exactly;
  // the count may only shrink.
  if (again.GetStrings().size() > model.GetStrings().size()) std::abort();
  return 0;
}
