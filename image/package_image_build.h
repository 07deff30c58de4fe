#pragma once
// A package's image, built in memory from the stub's bytes: its version
// strings replaced and the package's image options written, in one rebuild
// of its resources. Creation writes the result once and appends the
// archive's container to it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "image/package_image.h"

namespace tarn::image {

// Name and value pairs, in order; they replace every string of the stub's.
using VersionStrings = std::vector<std::pair<std::u16string, std::u16string>>;

struct PackageImageParts {
  const uint8_t* stub = nullptr;  // not copied; read during the build only
  size_t stubSize = 0;
  VersionStrings versionStrings;
  PackageImageOptions options;
};

// The package image in *image; false with the reason in *error (which
// names no file: the caller knows which one it was building).
bool BuildPackageImage(const PackageImageParts& parts, std::vector<uint8_t>* image, std::string* error);

}  // namespace tarn::image
