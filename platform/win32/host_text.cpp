#include "platform/host_text.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "platform/win32/host_text_internal.h"

namespace tarn::platform {
namespace {
std::atomic<bool> g_utf8HostText{false};
}  // namespace

namespace {
UINT g_consoleOutputCodePage = 0;
void RestoreConsoleCodePage() { SetConsoleOutputCP(g_consoleOutputCodePage); }
}  // namespace

void UseUtf8HostText() {
  g_utf8HostText = true;
  // A console shows our UTF-8 output only in its UTF-8 code page; the one it
  // had is given back at exit. Pipes and files get the bytes unchanged.
  const DWORD out = GetFileType(GetStdHandle(STD_OUTPUT_HANDLE));
  const DWORD err = GetFileType(GetStdHandle(STD_ERROR_HANDLE));
  // A saved page of 0 means not switched yet. Without this test a second call would save UTF-8 as
  // the page to restore.
  if ((out == FILE_TYPE_CHAR || err == FILE_TYPE_CHAR) && g_consoleOutputCodePage == 0) {
    g_consoleOutputCodePage = GetConsoleOutputCP();
    if (g_consoleOutputCodePage != 0 && SetConsoleOutputCP(CP_UTF8)) std::atexit(RestoreConsoleCodePage);
  }
}
bool HostTextIsUtf8() { return g_utf8HostText; }

unsigned HostCodePage() { return g_utf8HostText ? CP_UTF8 : CP_ACP; }

std::wstring WideFromHost(const char* text) {
  if (text == nullptr || *text == '\0') return {};
  const int n = MultiByteToWideChar(HostCodePage(), 0, text, -1, nullptr, 0);
  // The count includes the terminator: "abc" gives 4, trimmed to 3 below. A failed conversion
  // gives 0 and so returns empty text.
  if (n <= 1) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(HostCodePage(), 0, text, -1, wide.data(), n);
  wide.resize(static_cast<size_t>(n - 1));
  return wide;
}

std::string HostFromWide(const wchar_t* text) {
  if (text == nullptr || *text == L'\0') return {};
  const int n = WideCharToMultiByte(HostCodePage(), 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string narrow(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(HostCodePage(), 0, text, -1, narrow.data(), n, nullptr, nullptr);
  narrow.resize(static_cast<size_t>(n - 1));
  return narrow;
}

namespace {
// CreateDirectory's limit (MAX_PATH less room for an 8.3 name); the other
// file calls take MAX_PATH - 1. Shorter paths go to the system as written.
constexpr size_t kShortPathLimit = MAX_PATH - 12;
constexpr wchar_t kExtendedPrefix[] = L"\\\\?\\";
constexpr wchar_t kExtendedUncPrefix[] = L"\\\\?\\UNC\\";
constexpr wchar_t kDevicePrefix[] = L"\\\\.\\";
constexpr wchar_t kUncPrefix[] = L"\\\\";

bool StartsWith(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

// The absolute form of path ('/' made '\\', "." and ".." resolved), which the
// "\\?\" form needs: the system takes that one as written.
std::wstring FullPath(const std::wstring& path) {
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return {};
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return {};
  full.resize(n);
  return full;
}
}  // namespace

std::wstring SystemPath(const char* path) {
  std::wstring wide = WideFromHost(path);
  if (wide.size() < kShortPathLimit || StartsWith(wide, kExtendedPrefix) || StartsWith(wide, kDevicePrefix))
    return wide;
  const std::wstring full = FullPath(wide);
  if (full.size() > 3 && full[1] == L':' && full[2] == L'\\') return kExtendedPrefix + full;
  if (StartsWith(full, kUncPrefix) && !StartsWith(full, kExtendedPrefix) && !StartsWith(full, kDevicePrefix))
    return kExtendedUncPrefix + full.substr(2);
  return wide;
}

size_t HostCharacterLength(const char* text) {
  // A lead byte right before the terminator counts as 1, so stepping by this length cannot skip
  // the end. In UTF-8 mode the step is a single byte.
  const bool lead = !g_utf8HostText && IsDBCSLeadByte(static_cast<BYTE>(text[0]));
  return lead && text[1] != '\0' ? 2 : 1;
}

bool SameWideText(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  std::wstring upperA = a, upperB = b;
  CharUpperBuffW(upperA.data(), static_cast<DWORD>(upperA.size()));
  CharUpperBuffW(upperB.data(), static_cast<DWORD>(upperB.size()));
  return upperA == upperB;
}

}  // namespace tarn::platform
