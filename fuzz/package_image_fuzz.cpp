// Arbitrary bytes as the outside inputs of a package image: an icon file
// given to --icon, the package settings record, and a manifest whose level
// is read and set. Every image of an accepted icon lies inside the input,
// and an accepted settings record lays out again to the same bytes' meaning.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/icon_file.h"
#include "image/package_image.h"
#include "image/package_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarn::image::IconFile icon;
  std::string error;
  if (tarn::image::ParseIconFile(data, size, &icon, &error)) {
    size_t total = 0;
    for (const tarn::image::IconImage& image : icon.images) total += image.data.size();
    if (icon.images.empty() || total > size * icon.images.size()) std::abort();
    if (icon.BuildGroup(1).size() != tarn::image::kIconDirSize + tarn::image::kIconGroupEntrySize * icon.images.size())
      std::abort();
  } else if (error.empty()) {
    std::abort();
  }

  tarn::image::PackageSettings settings;
  if (tarn::image::ParsePackageSettings(data, size, &settings)) {
    const std::vector<uint8_t> again = tarn::image::BuildPackageSettings(settings);
    tarn::image::PackageSettings reread;
    if (!tarn::image::ParsePackageSettings(again.data(), again.size(), &reread) || reread.flags != settings.flags ||
        reread.title != settings.title)
      std::abort();
  }

  std::string manifest(reinterpret_cast<const char*>(data), size);
  if (tarn::image::SetManifestExecutionLevel(&manifest, "highestAvailable") &&
      tarn::image::ManifestExecutionLevel(manifest) != "highestAvailable")
    std::abort();
  return 0;
}
