// Resources of the running module through the system. Images on disk are
// edited by the portable writer (image/write/image_resources.cpp).
#include "platform/resources.h"

#include <windows.h>

namespace tarn::platform {

bool FindApplicationResource(unsigned type, unsigned id, const uint8_t** bytes, size_t* length) {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(type));
  if (found == nullptr) return false;
  HGLOBAL loaded = LoadResource(module, found);
  if (loaded == nullptr) return false;
  const void* locked = LockResource(loaded);
  DWORD size = SizeofResource(module, found);
  if (locked == nullptr && size != 0) return false;
  *bytes = static_cast<const uint8_t*>(locked);
  *length = size;
  return true;
}

}  // namespace tarn::platform
