#pragma once
// The version strings of a package image, from the record that the archive
// API takes (EXE_VERSION_INFO), and the image built with them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/format/exe_version_info.h"
#include "base/status.h"
#include "image/write/package_image_build.h"

// The non-empty pairs, converted from the host's text; false when the
// record is not what it promises (more than 32 pairs, a name or value
// without its NUL).
bool PackageVersionStrings(const EXE_VERSION_INFO& info, tarn::image::VersionStrings* strings);

// The package image of the stub's stubSize bytes (read during the call
// only) with the version strings of info and the options, in *image: the
// one place a package's parts are put together. Else
// tarn::image::kPackageImageRefused with the reason, which names no file.
tarn::Status MakePackageImage(const uint8_t* stub, size_t stubSize, const EXE_VERSION_INFO& info,
                              const tarn::image::PackageImageOptions& options, std::vector<uint8_t>* image);
