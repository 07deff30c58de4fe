#pragma once
// Internal to the Windows platform layer: host text to and from the wide
// form the system calls take.
#include <string>

namespace tarn::platform {

// CP_UTF8 or the ANSI code page, as the program chose (host_text.h).
unsigned HostCodePage();

std::wstring WideFromHost(const char* text);
std::string HostFromWide(const wchar_t* text);

// A host path in the wide form, for one call: CreateFileW(WidePath(path), ...).
class WidePath {
 public:
  explicit WidePath(const char* path) : m_text(WideFromHost(path)) {}
  operator const wchar_t*() const { return m_text.c_str(); }

 private:
  std::wstring m_text;
};

// Case-blind comparison of host paths as the file system compares names.
bool SameWideText(const std::wstring& a, const std::wstring& b);

}  // namespace tarn::platform
