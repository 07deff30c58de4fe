#pragma once
// Resources of the running application: the system's on Windows; elsewhere
// the application registers the bytes it carries (a tool embeds the stub
// image). Images on disk are edited by image/image_resources.h.
#include <cstddef>
#include <cstdint>
#include <vector>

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

}  // namespace tarn::platform
