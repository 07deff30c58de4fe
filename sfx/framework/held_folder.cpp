#include "sfx/framework/held_folder.h"

#include <sddl.h>

#include "platform/host_text.h"
#include "platform/win32/wide_text.h"

namespace sfxfw {

namespace {

std::string WithoutTrailingSeparator(std::string path) {
  // By character: the last byte may be the second of a double-byte character.
  while (path.size() > 1 && tarn::platform::EndsWithPathSeparator(path)) path.pop_back();
  return path;
}

// Opens the path itself (a link is opened, not its target). The listing
// right takes part in share checks, so without FILE_SHARE_DELETE nobody can
// rename or delete the folder while the handle is open.
HANDLE OpenFolderNoFollow(const std::string& path, DWORD access, DWORD share) {
  return ::CreateFileW(tarn::platform::WidePath(path), access, share, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool IsRealFolder(const BY_HANDLE_FILE_INFORMATION& info) {
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool SameObject(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

CHeldFolder::~CHeldFolder() { Release(); }

bool CHeldFolder::Hold(const std::string& path) {
  Release();
  const std::string plain = WithoutTrailingSeparator(path);
  HANDLE h = OpenFolderNoFollow(plain, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!::GetFileInformationByHandle(h, &info) || !IsRealFolder(info)) {
    ::CloseHandle(h);
    return false;
  }
  m_hFolder = h;
  m_strPath = plain;
  m_identity = info;
  return true;
}

bool CHeldFolder::IsIntact() const {
  if (!IsHeld()) return false;
  BY_HANDLE_FILE_INFORMATION held = {};
  if (!::GetFileInformationByHandle(m_hFolder, &held) || !IsRealFolder(held)) return false;
  HANDLE h = OpenFolderNoFollow(m_strPath, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION now = {};
  const bool ok = ::GetFileInformationByHandle(h, &now) && IsRealFolder(now) && SameObject(now, m_identity);
  ::CloseHandle(h);
  return ok;
}

void CHeldFolder::Release() {
  if (m_hFolder != INVALID_HANDLE_VALUE) ::CloseHandle(m_hFolder);
  m_hFolder = INVALID_HANDLE_VALUE;
}

namespace {
BOOL MakeFolder(const std::string& path, SECURITY_ATTRIBUTES* pSa) {
  return CreateDirectoryW(tarn::platform::WidePath(path), pSa);
}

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

std::string PrivateFolderRules() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return std::string();
  DWORD needed = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
  std::string buffer(needed, '\0');
  char* sid = nullptr;
  if (needed != 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), needed, &needed))
    ::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid);
  ::CloseHandle(token);
  if (sid == nullptr) return std::string();
  // Protected (P): what the parent grants others does not reach in. Under
  // Wine an explicit allow for the user is what gives the owner mode bits.
  std::string rules = "D:P(A;OICI;FA;;;";
  rules += sid;
  rules += ")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  ::LocalFree(sid);
  return rules;
}

FolderCreate CreateFolderExclusive(const std::string& pathIn) {
  const std::string path = WithoutTrailingSeparator(pathIn);
  if (path.empty()) return FolderCreate::kFailed;

  // Without its rules the folder would take whatever the parent grants: no
  // folder is made at all rather than one open to others.
  const std::string rules = PrivateFolderRules();
  PSECURITY_DESCRIPTOR pSd = nullptr;
  if (rules.empty() || !ConvertStringSecurityDescriptorToSecurityDescriptorA(rules.c_str(), SDDL_REVISION_1, &pSd,
                                                                             nullptr))
    return FolderCreate::kFailed;
  SECURITY_ATTRIBUTES sa = {sizeof(sa), pSd, FALSE};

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
    CreateParents(path, nullptr);
  }
  LocalFree(pSd);
  return result;
}

std::string ReadFolderRules(const std::string& path) {
  const std::string plain = WithoutTrailingSeparator(path);
  DWORD needed = 0;
  const tarn::platform::WidePath wide(plain);
  ::GetFileSecurityW(wide, DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  if (needed == 0) return std::string();
  std::string buffer(needed, '\0');
  if (!::GetFileSecurityW(wide, DACL_SECURITY_INFORMATION, buffer.data(), needed, &needed))
    return std::string();
  char* text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(buffer.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                            &text, nullptr))
    return std::string();
  std::string out(text);
  LocalFree(text);
  return out;
}

}  // namespace sfxfw
