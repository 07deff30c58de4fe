/*
 * Wraps the ANSI registry calls with fixed access rights and hands back their error codes
 * unchanged, zero meaning success. Opened keys belong to the caller until CloseKey.
 */
#include "platform/win32/registry.h"

namespace tarn::platform::registry {

LONG CreateKey(HKEY hRoot, const char* pszSubKey, HKEY* phKey) {
  DWORD dwDisposition = 0;
  // An existing key is opened instead, and the caller is not told which happened.
  return ::RegCreateKeyExA(hRoot, pszSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, phKey,
                           &dwDisposition);
}

LONG OpenKey(HKEY hRoot, const char* pszSubKey, HKEY* phKey) {
  return ::RegOpenKeyExA(hRoot, pszSubKey, 0, KEY_ALL_ACCESS, phKey);
}

LONG OpenKeyForRead(HKEY hRoot, const char* pszSubKey, HKEY* phKey) {
  return ::RegOpenKeyExA(hRoot, pszSubKey, 0, KEY_READ, phKey);
}

LONG CloseKey(HKEY hKey) { return ::RegCloseKey(hKey); }

LONG QueryValueInfo(HKEY hKey, const char* pszName, DWORD* pdwType, DWORD* pdwSize) {
  // The null data pointer asks for type and size only, enough to size a buffer for QueryValueData.
  return ::RegQueryValueExA(hKey, pszName, nullptr, pdwType, nullptr, pdwSize);
}

LONG QueryValueData(HKEY hKey, const char* pszName, void* pData, DWORD* pdwSize) {
  // *pdwSize holds the buffer's capacity going in and the data's size coming out.
  return ::RegQueryValueExA(hKey, pszName, nullptr, nullptr, static_cast<BYTE*>(pData), pdwSize);
}

LONG SetValue(HKEY hKey, const char* pszName, DWORD dwType, const void* pData, DWORD dwSize) {
  return ::RegSetValueExA(hKey, pszName, 0, dwType, static_cast<const BYTE*>(pData), dwSize);
}

}  // namespace tarn::platform::registry
