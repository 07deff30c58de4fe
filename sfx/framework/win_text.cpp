#include "sfx/framework/win_text.h"

#include <cstdint>
#include <cstring>

#include "archive/compression/deflate_backend.h"
#include "platform/win32/wide_text.h"
#include "resources/resource_ids.h"

namespace sfxfw {

namespace {
constexpr size_t kLongPathChars = 32768;
// A packed resource (the texts, the dialog templates): the inflated length
// in bytes (4, little-endian), then the contents as raw deflate. No stub's
// resource comes near these limits.
constexpr uint32_t kMaxTextTable = 1u << 20;
constexpr uint32_t kMaxDialogTemplate = 1u << 16;

// Inflates the packed resource `nId` of `type` into `out` (units of its
// element type). False, `out` empty, when missing or damaged.
template <class Buffer>
bool LoadPacked(HMODULE hModule, LPCWSTR type, UINT nId, LANGID wLanguage, uint32_t maxLength, Buffer& out) {
  out.clear();
  HRSRC hRes = FindResourceExW(hModule, type, MAKEINTRESOURCEW(nId), wLanguage);
  HGLOBAL hData = hRes ? LoadResource(hModule, hRes) : nullptr;
  const auto* bytes = hData ? static_cast<const uint8_t*>(LockResource(hData)) : nullptr;
  const DWORD size = hRes ? SizeofResource(hModule, hRes) : 0;
  uint32_t length = 0;
  if (!bytes || size < sizeof(length)) return false;
  std::memcpy(&length, bytes, sizeof(length));
  constexpr uint32_t unit = sizeof(typename Buffer::value_type);
  if (length > maxLength || length % unit != 0) return false;
  out.resize(length / unit);
  if (tarn_codec::InflateRawExact(bytes + sizeof(length), size - sizeof(length),
                                  reinterpret_cast<uint8_t*>(out.data()), length))
    return true;
  out.clear();
  return false;
}

// The inflated table of the texts resource: UTF-16 units, per entry the
// identifier, the length, the text. Empty when missing or damaged.
std::u16string LoadTextTable(HMODULE hModule, LANGID wLanguage) {
  std::u16string table;
  LoadPacked(hModule, MAKEINTRESOURCEW(10), IDR_TEXTS, wLanguage, kMaxTextTable, table);
  return table;
}

// Text nId of an inflated table; empty when it holds none.
std::wstring FindText(const std::u16string& table, UINT nId) {
  for (size_t at = 0; at + 2 <= table.size();) {
    const size_t len = table[at + 1];
    if (len > table.size() - at - 2) break;
    if (table[at] == nId) return std::wstring(table.begin() + at + 2, table.begin() + at + 2 + len);
    at += 2 + len;
  }
  return std::wstring();
}
}  // namespace

std::wstring AnsiToWide(const std::string& text) { return tarn::platform::WideFromHost(text); }

std::string WideToAnsi(const std::wstring& text) { return tarn::platform::HostFromWide(text); }

std::wstring LoadResString(UINT nId, HMODULE hModule, LANGID wLanguage) {
  if (!hModule) hModule = GetModuleHandleW(nullptr);
  // Inflated at every call: a few KiB, and nothing shared between threads.
  return FindText(LoadTextTable(hModule, wLanguage), nId);
}

std::string LoadResStringA(UINT nId, HMODULE hModule, LANGID wLanguage) {
  return WideToAnsi(LoadResString(nId, hModule, wLanguage));
}

bool LoadDialogTemplate(UINT nId, HMODULE hModule, LANGID wLanguage, std::string& bytes) {
  if (!hModule) hModule = GetModuleHandleW(nullptr);
  return LoadPacked(hModule, MAKEINTRESOURCEW(RT_PACKED_DIALOG), nId, wLanguage, kMaxDialogTemplate, bytes);
}

std::wstring TitleOrString(const std::u16string& title, UINT nFallbackId) {
  if (title.empty()) return LoadResString(nFallbackId);
  return std::wstring(title.begin(), title.end());
}

void SetDialogTexts(HWND hDialog, UINT nTemplateId, HMODULE hModule, LANGID wLanguage) {
  if (!hModule) hModule = GetModuleHandleW(nullptr);
  // One table for all the dialog's controls.
  const std::u16string table = LoadTextTable(hModule, wLanguage);
  UINT nId = nTemplateId * 16;
  HWND hTarget = hDialog;
  while (hTarget) {
    const std::wstring text = FindText(table, nId++);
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
