#include "sfx/framework/win_text.h"

#include "platform/win32/wide_text.h"

namespace sfxfw {

namespace {
constexpr size_t kLongPathChars = 32768;
}  // namespace

std::wstring AnsiToWide(const std::string& text) { return tarn::platform::WideFromHost(text); }

std::string WideToAnsi(const std::wstring& text) { return tarn::platform::HostFromWide(text); }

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
  for (UINT i = 0; i < (nId & 15); ++i) {
    if (p >= end) return std::wstring();
    p += 1 + *p;
  }
  if (p >= end) return std::wstring();
  size_t len = *p++;
  if (len > static_cast<size_t>(end - p)) len = end - p;
  return std::wstring(p, len);
}

std::string LoadResStringA(UINT nId, HMODULE hModule, LANGID wLanguage) {
  return WideToAnsi(LoadResString(nId, hModule, wLanguage));
}

std::wstring TitleOrString(const std::u16string& title, UINT nFallbackId) {
  if (title.empty()) return LoadResString(nFallbackId);
  return std::wstring(title.begin(), title.end());
}

void SetDialogTexts(HWND hDialog, UINT nTemplateId, HMODULE hModule, LANGID wLanguage) {
  UINT nId = nTemplateId * 16;
  HWND hTarget = hDialog;
  while (hTarget) {
    const std::wstring text = LoadResString(nId++, hModule, wLanguage);
    if (!text.empty()) ::SetWindowTextW(hTarget, text.c_str());
    hTarget = hTarget == hDialog ? ::GetWindow(hDialog, GW_CHILD) : ::GetWindow(hTarget, GW_HWNDNEXT);
  }
}

std::string GetModuleFilePath(HMODULE hModule) {
  // Grows until the name fits: a package may sit in a folder past MAX_PATH.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(hModule, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::string();
    if (n < buffer.size()) return WideToAnsi(buffer.substr(0, n));
    if (buffer.size() >= kLongPathChars) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

std::string GetSystemTempFolder() {
  const DWORD size = GetTempPathW(0, nullptr);
  if (size == 0) return std::string();
  std::wstring buffer(size, L'\0');
  const DWORD n = GetTempPathW(size, buffer.data());
  if (n == 0 || n >= size) return std::string();
  std::string out = WideToAnsi(buffer.substr(0, n));
  if (out.empty()) return out;
  if (out.back() != '\\') out += '\\';
  return out;
}

}  // namespace sfxfw
