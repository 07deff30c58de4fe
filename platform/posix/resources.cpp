// Hosts without the system's resource functions: a program has no
// resources of its own. Images on disk: image/write/image_resources.cpp.
#include "platform/resources.h"

namespace tarn::platform {

bool FindApplicationResource(unsigned, unsigned, const uint8_t**, size_t*) { return false; }

}  // namespace tarn::platform
