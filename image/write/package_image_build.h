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

#include "base/status.h"
#include "image/write/image_resources.h"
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

// The code of every failure to build a package image; callers give it their
// own (the archive's is TARN_ERR_SETUP) and keep the message.
constexpr int kPackageImageRefused = 32;

// The package image in *image, or kPackageImageRefused with the reason
// (which names no file: the caller knows which one it was building).
Status BuildPackageImage(const PackageImageParts& parts, std::vector<uint8_t>* image);

// The resource edits that write the options into an image whose resources
// are `items`; false with the reason (nothing added then).
bool AddPackageImageEdits(const std::vector<pe::ResourceItem>& items, const PackageImageOptions& options,
                          std::vector<ImageResourceEdit>* edits, std::string* error);

// Writes the options into the image at `path` in one resource update.
// False with the reason in *error; the file is then left as it was.
bool ApplyPackageImageOptions(const char* path, const PackageImageOptions& options, std::string* error);

}  // namespace tarn::image
