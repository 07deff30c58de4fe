#include "platform/win32/system_library.h"

#include <cstring>

namespace tarn::platform {

HMODULE LoadSystemLibrary(const char* name) {
  if (name == nullptr || std::strlen(name) > 64) return nullptr;
  // By full path: this holds on systems without LOAD_LIBRARY_SEARCH_SYSTEM32
  // too, and the library's own imports then resolve from the system folder.
  char path[MAX_PATH + 80];
  UINT n = GetSystemDirectoryA(path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  lstrcatA(path, "\\");
  lstrcatA(path, name);
  return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace tarn::platform
