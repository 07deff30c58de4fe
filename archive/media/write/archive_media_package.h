#pragma once
// The version strings of a package image, from the record that the archive
// API takes (EXE_VERSION_INFO).
#include "archive/format/exe_version_info.h"
#include "image/write/package_image_build.h"

// The non-empty pairs, converted from the host's text; false when the
// record is not what it promises (more than 32 pairs, a name or value
// without its NUL).
bool PackageVersionStrings(const EXE_VERSION_INFO& info, tarn::image::VersionStrings* strings);
