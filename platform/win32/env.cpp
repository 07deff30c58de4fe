#include "platform/env.h"

#include <windows.h>

#include <vector>

#include "platform/win32/wide_text.h"

namespace tarn::platform {

bool GetEnvironmentValue(const char* name, std::string& value) {
  value.clear();
  if (name == nullptr) return false;
  const std::wstring wideName = WideFromHost(name);
  std::vector<wchar_t> buffer(256);
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(wideName.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      // 0 is both "not set" and "set to the empty text"; the error tells them apart.
      return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    }
    if (n < buffer.size()) {
      value = HostFromWide(std::wstring(buffer.data(), n));
      return true;
    }
    buffer.resize(n + 1);
  }
}

bool SetEnvironmentValue(const char* name, const char* value) {
  if (name == nullptr || *name == '\0') return false;
  return SetEnvironmentVariableW(WideFromHost(name).c_str(), value != nullptr ? WideFromHost(value).c_str() : L"") != 0;
}

bool ExpandEnvironmentText(const std::string& text, std::string& out, std::size_t maxChars) {
  const std::wstring wide = WideFromHost(text);
  std::vector<wchar_t> buffer(maxChars + 1);
  DWORD n = ExpandEnvironmentStringsW(wide.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  // n counts the terminating NUL; 0 is a failure and a larger n did not fit.
  if (n == 0 || n > buffer.size()) return false;
  out = HostFromWide(buffer.data());
  return true;
}

}  // namespace tarn::platform
