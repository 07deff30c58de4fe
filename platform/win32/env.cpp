#include "platform/env.h"

#include <windows.h>

#include <vector>

namespace tarn::platform {

bool GetEnvironmentValue(const char* name, std::string& value) {
  value.clear();
  if (name == nullptr) return false;
  std::vector<char> buffer(256);
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableA(name, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      // 0 is both "not set" and "set to the empty text"; the error tells them apart.
      return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    }
    if (n < buffer.size()) {
      value.assign(buffer.data(), n);
      return true;
    }
    buffer.resize(n + 1);
  }
}

bool SetEnvironmentValue(const char* name, const char* value) {
  if (name == nullptr || *name == '\0') return false;
  return SetEnvironmentVariableA(name, value != nullptr ? value : "") != 0;
}

bool ExpandEnvironmentText(const std::string& text, std::string& out, std::size_t maxChars) {
  std::vector<char> buffer(maxChars + 1);
  DWORD n = ExpandEnvironmentStringsA(text.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  // n counts the terminating NUL; 0 is a failure and a larger n did not fit.
  if (n == 0 || n > buffer.size()) return false;
  out.assign(buffer.data());
  return true;
}

}  // namespace tarn::platform
