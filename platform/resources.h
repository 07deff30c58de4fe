#pragma once
// Resources of the running application, through the system's resource
// functions on Windows; other hosts have none (a tool that carries data
// there hands it on itself). Images on disk are edited by
// image/write/image_resources.h.
#include <cstddef>
#include <cstdint>

namespace tarn::platform {

constexpr unsigned kResourceTypeRcData = 10;   // RT_RCDATA
constexpr unsigned kResourceTypeVersion = 16;  // RT_VERSION
constexpr unsigned kLanguageEnglishUs = 1033;

// Finds resource (type, id) of the running application. The bytes stay
// valid for the life of the process.
bool FindApplicationResource(unsigned type, unsigned id, const uint8_t** bytes, size_t* length);

}  // namespace tarn::platform
