/*
 * Converts text between the ANSI code page and UTF-16, reads string-table entries and fetches two
 * system paths. LoadResStringA takes the wide text first and converts it last, so characters the
 * code page lacks are replaced only in that step. Failures come back as empty strings, which
 * callers cannot tell from an empty entry.
 */
#include "sfx/framework/win_text.h"

namespace sfxfw {

namespace {
constexpr DWORD kPathBuffer = 512;
}  // namespace

std::wstring AnsiToWide(const std::string& text) {
  if (text.empty()) return std::wstring();
  // The first call only measures, the second fills. With an explicit source length no terminator
  // is counted and embedded zeros survive.
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(n > 0 ? n : 0, L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string WideToAnsi(const std::wstring& text) {
  if (text.empty()) return std::string();
  int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0)
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}

std::wstring LoadResString(UINT nId, HMODULE hModule, LANGID wLanguage) {
  if (!hModule) hModule = GetModuleHandleW(nullptr);
  // Strings live in blocks of 16 (RT_STRING id = nId / 16 + 1), each entry a
  // length-prefixed UTF-16 text. Reading the block directly lets a caller
  // pick the language.
  HRSRC hRes = FindResourceExW(hModule, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(nId / 16 + 1), wLanguage);
  if (!hRes) return std::wstring();
  HGLOBAL hData = LoadResource(hModule, hRes);
  const WCHAR* p = hData ? static_cast<const WCHAR*>(LockResource(hData)) : nullptr;
  if (!p) return std::wstring();
  const WCHAR* end = p + SizeofResource(hModule, hRes) / sizeof(WCHAR);
  // Steps over the entries before the wanted one: id 37 is in block 3 at index 5, so five length
  // words and their texts are skipped.
  for (UINT i = 0; i < (nId & 15); ++i) {
    if (p >= end) return std::wstring();
    p += 1 + *p;
  }
  if (p >= end) return std::wstring();
  size_t len = *p++;
  // A recorded length that runs past the resource is cut to what is left.
  if (len > static_cast<size_t>(end - p)) len = end - p;
  return std::wstring(p, len);
}

std::string LoadResStringA(UINT nId, HMODULE hModule, LANGID wLanguage) {
  return WideToAnsi(LoadResString(nId, hModule, wLanguage));
}

std::string GetModuleFilePath(HMODULE hModule) {
  char buf[kPathBuffer];
  DWORD n = GetModuleFileNameA(hModule, buf, kPathBuffer);
  // A result equal to the buffer size means the path was cut short, which counts as failure.
  if (n == 0 || n >= kPathBuffer) return std::string();
  return std::string(buf, n);
}

std::string GetSystemTempFolder() {
  char buf[kPathBuffer];
  DWORD n = GetTempPathA(kPathBuffer, buf);
  if (n == 0 || n >= kPathBuffer) return std::string();
  std::string out(buf, n);
  if (out.back() != '\\') out += '\\';
  return out;
}

}  // namespace sfxfw
