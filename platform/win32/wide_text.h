#pragma once
// Host text (host_text.h) to and from the wide form every system call of
// ours takes, for the Windows platform layer and the stub's windows.
#include <string>

namespace tarn::platform {

std::wstring WideFromHost(const char* text);
inline std::wstring WideFromHost(const std::string& text) { return WideFromHost(text.c_str()); }
std::string HostFromWide(const wchar_t* text);
inline std::string HostFromWide(const std::wstring& text) { return HostFromWide(text.c_str()); }

// A path in the form the file calls take: wide, and past the length where
// the system would cut it (MAX_PATH), the full "\\?\" form, which it takes
// up to 32767 characters.
std::wstring SystemPath(const char* path);

// A host path in that form, for one call: CreateFileW(WidePath(path), ...).
class WidePath {
 public:
  explicit WidePath(const char* path) : m_text(SystemPath(path)) {}
  explicit WidePath(const std::string& path) : m_text(SystemPath(path.c_str())) {}
  operator const wchar_t*() const { return m_text.c_str(); }
  const std::wstring& Text() const { return m_text; }

 private:
  std::wstring m_text;
};

}  // namespace tarn::platform
