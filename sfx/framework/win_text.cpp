#include "sfx/framework/win_text.h"

#include <sddl.h>

#include "platform/host_text.h"

namespace sfxfw {

namespace {
// Rules of every folder the stub creates: guests and anonymous logons
// denied, the system account read/write/execute, authenticated users all;
// inherited by files and subfolders.
constexpr char kFolderRules[] = "D:(D;OICI;GA;;;BG)(D;OICI;GA;;;AN)(A;OICI;GRGWGX;;;SY)(A;OICI;GA;;;AU)";
constexpr DWORD kPathBuffer = 512;
}  // namespace

std::wstring AnsiToWide(const std::string& text) {
  if (text.empty()) return std::wstring();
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

std::string GetModuleFilePath(HMODULE hModule) {
  char buf[kPathBuffer];
  DWORD n = GetModuleFileNameA(hModule, buf, kPathBuffer);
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

namespace {
BOOL MakeFolder(const std::string& path, SECURITY_ATTRIBUTES* pSa) { return CreateDirectoryA(path.c_str(), pSa); }

// Creates the missing parents of `path` (no trailing backslash); existing
// ones and drive roots are left alone.
void CreateParents(const std::string& path, SECURITY_ATTRIBUTES* pSa) {
  size_t start = 1;
  if (path.size() > 2 && path[0] == '\\' && path[1] == '\\') {
    // \\server\share\ : neither the server nor the share is created.
    size_t server = tarn::platform::FindPathSeparator(path, 2);
    size_t share = server == std::string::npos ? server : tarn::platform::FindPathSeparator(path, server + 1);
    if (share == std::string::npos) return;
    start = share + 1;
  }
  // By character: a double-byte character of the code page may end in 0x5C.
  for (size_t i = tarn::platform::FindPathSeparator(path, start); i != std::string::npos;
       i = tarn::platform::FindPathSeparator(path, i + 1)) {
    if (i > 0 && path[i - 1] == ':') continue;
    MakeFolder(path.substr(0, i), pSa);
  }
}
}  // namespace

FolderCreate CreateFolderExclusive(const std::string& pathIn) {
  std::string path = pathIn;
  while (path.size() > 1 && path.back() == '\\') path.pop_back();
  if (path.empty()) return FolderCreate::kFailed;

  SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, FALSE};
  PSECURITY_DESCRIPTOR pSd = nullptr;
  if (ConvertStringSecurityDescriptorToSecurityDescriptorA(kFolderRules, SDDL_REVISION_1, &pSd, nullptr))
    sa.lpSecurityDescriptor = pSd;

  FolderCreate result = FolderCreate::kFailed;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (MakeFolder(path, &sa)) {
      result = FolderCreate::kCreated;
      break;
    }
    DWORD err = GetLastError();
    if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) {
      result = FolderCreate::kExists;
      break;
    }
    if (err != ERROR_PATH_NOT_FOUND || attempt > 0) break;
    CreateParents(path, &sa);
  }
  if (pSd) LocalFree(pSd);
  return result;
}

}  // namespace sfxfw
