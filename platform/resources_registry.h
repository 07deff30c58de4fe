#pragma once
// Internal to the platform layer: lookup in the embedded-resource registry.
#include <cstddef>
#include <cstdint>

namespace tarn::platform {
bool FindEmbeddedResource(unsigned type, unsigned id, const uint8_t** bytes, size_t* length);
}  // namespace tarn::platform
