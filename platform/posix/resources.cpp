// Resources without the system's resource functions: the application serves
// the bytes it registered. Images on disk: platform/image_resources.cpp.
#include "platform/resources.h"

#include "platform/resources_registry.h"

namespace tarn::platform {

bool FindApplicationResource(unsigned type, unsigned id, const uint8_t** bytes, size_t* length) {
  return FindEmbeddedResource(type, id, bytes, length);
}

}  // namespace tarn::platform
