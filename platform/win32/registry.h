#pragma once
// Registry calls of the Win32 host. Each returns the system's error code
// (ERROR_SUCCESS on success).
#include <windows.h>

#include <string>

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
// A text value (REG_SZ or REG_EXPAND_SZ) as host text, and its type; value
// is only read when the type is one of those two.
LONG QueryStringValue(HKEY hKey, const char* pszName, DWORD* pdwType, std::string& value);
// Writes host text as a REG_SZ value.
LONG SetStringValue(HKEY hKey, const char* pszName, const std::string& value);

}  // namespace tarn::platform::registry
