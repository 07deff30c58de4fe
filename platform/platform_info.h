#pragma once
namespace tarn::platform {
// "win32" or "posix": which implementation of this layer the build picked.
const char* HostFamily();
}  // namespace tarn::platform
