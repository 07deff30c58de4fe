// Host name for diagnostics.
#include "platform/platform_info.h"

namespace tarn::platform {
const char* HostFamily() {
#if defined(_WIN32)
  return "win32";
#else
  return "posix";
#endif
}
}  // namespace tarn::platform
