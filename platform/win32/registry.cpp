#include "platform/win32/registry.h"


#include "platform/win32/wide_text.h"

namespace tarn::platform::registry {
namespace {
// Null stays null: the key's default value.
class WideName {
 public:
  explicit WideName(const char* name) : m_null(name == nullptr), m_text(WideFromHost(name)) {}
  operator const wchar_t*() const { return m_null ? nullptr : m_text.c_str(); }

 private:
  bool m_null;
  std::wstring m_text;
};
}  // namespace

LONG CreateKey(HKEY hRoot, const char* pszSubKey, HKEY* phKey) {
  DWORD dwDisposition = 0;
  return ::RegCreateKeyExW(hRoot, WideName(pszSubKey), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                           phKey, &dwDisposition);
}

LONG OpenKey(HKEY hRoot, const char* pszSubKey, HKEY* phKey) {
  return ::RegOpenKeyExW(hRoot, WideName(pszSubKey), 0, KEY_ALL_ACCESS, phKey);
}

LONG OpenKeyForRead(HKEY hRoot, const char* pszSubKey, HKEY* phKey) {
  return ::RegOpenKeyExW(hRoot, WideName(pszSubKey), 0, KEY_READ, phKey);
}

LONG CloseKey(HKEY hKey) { return ::RegCloseKey(hKey); }

LONG QueryValueInfo(HKEY hKey, const char* pszName, DWORD* pdwType, DWORD* pdwSize) {
  return ::RegQueryValueExW(hKey, WideName(pszName), nullptr, pdwType, nullptr, pdwSize);
}

LONG QueryValueData(HKEY hKey, const char* pszName, void* pData, DWORD* pdwSize) {
  return ::RegQueryValueExW(hKey, WideName(pszName), nullptr, nullptr, static_cast<BYTE*>(pData), pdwSize);
}

LONG SetValue(HKEY hKey, const char* pszName, DWORD dwType, const void* pData, DWORD dwSize) {
  return ::RegSetValueExW(hKey, WideName(pszName), 0, dwType, static_cast<const BYTE*>(pData), dwSize);
}

LONG QueryStringValue(HKEY hKey, const char* pszName, DWORD* pdwType, std::string& value) {
  const WideName name(pszName);
  DWORD size = 0;
  LONG r = ::RegQueryValueExW(hKey, name, nullptr, pdwType, nullptr, &size);
  if (r != ERROR_SUCCESS || (*pdwType != REG_SZ && *pdwType != REG_EXPAND_SZ)) return r;
  // One unit more than the value's size: a value stored without its NUL
  // still ends inside the buffer. A value that grew between the two calls
  // fails the read rather than overruns.
  std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
  r = ::RegQueryValueExW(hKey, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &size);
  value = r == ERROR_SUCCESS ? HostFromWide(buffer.c_str()) : std::string();
  return r;
}

LONG SetStringValue(HKEY hKey, const char* pszName, const std::string& value) {
  const std::wstring wide = WideFromHost(value);
  return ::RegSetValueExW(hKey, WideName(pszName), 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                          static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

}  // namespace tarn::platform::registry
