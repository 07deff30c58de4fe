#pragma once
// Resources of the running application and of executable images on disk.
// The running application's are the system's on Windows; elsewhere the
// application registers the bytes it carries (a tool embeds the stub image).
// Images on disk are edited with our own PE32 resource writer (platform/pe)
// on every host, so that both hosts write the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pe/pe_rewrite.h"

namespace tarn::platform {

constexpr unsigned kResourceTypeRcData = 10;   // RT_RCDATA
constexpr unsigned kResourceTypeVersion = 16;  // RT_VERSION
constexpr unsigned kLanguageEnglishUs = 1033;

// Makes `bytes` (not copied; must outlive every lookup) answer lookups of
// (type, id) in the running application. Registered bytes take precedence
// over the module's own resources on every host; registering the same
// (type, id) again replaces the earlier bytes, and a null `bytes` removes it.
void RegisterEmbeddedResource(unsigned type, unsigned id, const void* bytes, size_t length);

// Finds resource (type, id) of the running application. The bytes stay
// valid for the life of the process (or of the registration).
bool FindApplicationResource(unsigned type, unsigned id, const uint8_t** bytes, size_t* length);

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

}  // namespace tarn::platform
