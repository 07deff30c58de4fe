#pragma once
// Resources of executable images on disk, edited with our own PE32 resource
// writer (image/pe) on every host, so that both hosts write the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/write/pe_rewrite.h"

namespace tarn::image {

// Outcome of editing an image on disk.
enum class ImageResourceResult {
  Ok,
  CannotOpen,      // the file cannot be read or written
  NotPe32,         // not a 32-bit Windows image
  CannotRewrite,   // damaged, or its resource section cannot be rebuilt safely
  NotFound,        // (reading) no such resource
};

// Replaces or adds resource (type, id, language) of the image at `path`,
// keeping its other resources and any bytes appended after the image.
ImageResourceResult UpdateImageResource(const char* path, unsigned type, unsigned id, unsigned language,
                                        const void* data, size_t length);

// One change of an image's resources: set (type, id, language) to data, or
// remove it; the PE writer's own record.
using ImageResourceEdit = pe::ResourceEdit;
// Applies the edits in order as one update of the image at `path`; on any
// failure the file is left as it was.
ImageResourceResult EditImageResources(const char* path, const std::vector<ImageResourceEdit>& edits);

// Reads resource (type, id), in whatever language it has, from the image at `path`.
ImageResourceResult ReadImageResource(const char* path, unsigned type, unsigned id, std::vector<uint8_t>* data);

}  // namespace tarn::image
