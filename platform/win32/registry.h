#pragma once
// Registry calls of the Win32 host. Each returns the system's error code
// (ERROR_SUCCESS on success).
#include <windows.h>

namespace tarn::platform::registry {

// Creates the key or opens it when it exists (non-volatile, all access).
LONG CreateKey(HKEY hRoot, const char* pszSubKey, HKEY* phKey);
// Opens an existing key with all access, or with generic read access.
LONG OpenKey(HKEY hRoot, const char* pszSubKey, HKEY* phKey);
LONG OpenKeyForRead(HKEY hRoot, const char* pszSubKey, HKEY* phKey);
LONG CloseKey(HKEY hKey);
// Type and size in bytes of a value (null name: the default value).
LONG QueryValueInfo(HKEY hKey, const char* pszName, DWORD* pdwType, DWORD* pdwSize);
// Reads a value's data into `pData` (`*pdwSize` in: capacity, out: bytes).
LONG QueryValueData(HKEY hKey, const char* pszName, void* pData, DWORD* pdwSize);
// Writes a value of type `dwType` with `dwSize` bytes.
LONG SetValue(HKEY hKey, const char* pszName, DWORD dwType, const void* pData, DWORD dwSize);

}  // namespace tarn::platform::registry
