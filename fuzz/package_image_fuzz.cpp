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
  tarn::builder::IconFile icon;
  std::string error;
  if (tarn::builder::ParseIconFile(data, size, &icon, &error)) {
    size_t total = 0;
    for (const tarn::builder::IconImage& image : icon.images) total += image.data.size();
    if (icon.images.empty() || total > size * icon.images.size()) std::abort();
    if (icon.BuildGroup(1).size() != tarn::builder::kIconDirSize + tarn::builder::kIconGroupEntrySize * icon.images.size())
      std::abort();
  } else if (error.empty()) {
    std::abort();
  }

  tarn::builder::PackageSettings settings;
  if (tarn::builder::ParsePackageSettings(data, size, &settings)) {
    const std::vector<uint8_t> again = tarn::builder::BuildPackageSettings(settings);
    tarn::builder::PackageSettings reread;
    if (!tarn::builder::ParsePackageSettings(again.data(), again.size(), &reread) || reread.flags != settings.flags ||
        reread.title != settings.title)
      std::abort();
  }

  std::string manifest(reinterpret_cast<const char*>(data), size);
  if (tarn::builder::SetManifestExecutionLevel(&manifest, "highestAvailable") &&
      tarn::builder::ManifestExecutionLevel(manifest) != "highestAvailable")
    std::abort();
  return 0;
}
