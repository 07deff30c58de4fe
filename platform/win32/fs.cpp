#include "platform/fs.h"

#include <windows.h>
#include <sddl.h>

#include "platform/win32/host_text_internal.h"

namespace tarn::platform {
namespace {

FILETIME ToFiletime(uint64_t value) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return ft;
}

uint64_t FromFiletime(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

}  // namespace

CreateFolderResult CreateFolder(const char* path, const char* sddl) {
  if (!path || !*path) return CreateFolderResult::Failed;
  SECURITY_ATTRIBUTES sa;
  sa.nLength = sizeof(sa);
  sa.lpSecurityDescriptor = nullptr;
  sa.bInheritHandle = FALSE;
  // A descriptor that cannot be built leaves the system's default rules.
  if (sddl && !ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1,
                                                                    &sa.lpSecurityDescriptor, nullptr)) {
    sa.lpSecurityDescriptor = nullptr;
  }
  const BOOL ok = CreateDirectoryW(WidePath(path), &sa);
  const DWORD error = ok ? 0 : GetLastError();
  if (sa.lpSecurityDescriptor) LocalFree(sa.lpSecurityDescriptor);
  if (ok) return CreateFolderResult::Created;
  if (error == ERROR_ALREADY_EXISTS) return CreateFolderResult::AlreadyExists;
  return CreateFolderResult::Failed;
}

// RemoveDirectory takes away a junction or a folder link itself, never
// what it points to.
bool RemoveFolder(const char* path) { return path && RemoveDirectoryW(WidePath(path)) != 0; }

bool DeleteFilePath(const char* path) {
  if (!path) return false;
  const WidePath wide(path);
  const DWORD attributes = GetFileAttributesW(wide);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  return DeleteFileW(wide) != 0;
}

uint32_t GetPathAttributes(const char* path) {
  if (!path) return FS_INVALID_ATTRIBUTES;
  const DWORD attributes = GetFileAttributesW(WidePath(path));
  return attributes == INVALID_FILE_ATTRIBUTES ? FS_INVALID_ATTRIBUTES : attributes;
}

bool SetPathAttributes(const char* path, uint32_t attributes) {
  return path && SetFileAttributesW(WidePath(path), attributes) != 0;
}

bool IsLink(const char* path) {
  if (!path) return false;
  const DWORD attributes = GetFileAttributesW(WidePath(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool FindMatching(const char* pattern, std::vector<FolderEntry>& out) {
  out.clear();
  if (!pattern) return false;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(WidePath(pattern), &data);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES;
  }
  do {
    const wchar_t* name = data.cFileName;
    if (name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'))) continue;
    EntryKind kind = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? EntryKind::Link
                     : (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)   ? EntryKind::Folder
                                                                            : EntryKind::File;
    out.push_back({HostFromWide(name), kind});
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return true;
}

bool GetHandleTimes(FileHandle file, FileTimes& times) {
  if (file == kInvalidFile) return false;
  FILETIME c, a, w;
  if (!GetFileTime(reinterpret_cast<HANDLE>(file), &c, &a, &w)) return false;
  times.creation = FromFiletime(c);
  times.lastAccess = FromFiletime(a);
  times.lastWrite = FromFiletime(w);
  return true;
}

bool SetHandleTimes(FileHandle file, const FileTimes& times) {
  if (file == kInvalidFile) return false;
  FILETIME c = ToFiletime(times.creation), a = ToFiletime(times.lastAccess), w = ToFiletime(times.lastWrite);
  // A zero time means "not recorded"; the system leaves such a time alone.
  return SetFileTime(reinterpret_cast<HANDLE>(file), times.creation ? &c : nullptr,
                     times.lastAccess ? &a : nullptr, times.lastWrite ? &w : nullptr) != 0;
}

bool GetHandleSize(FileHandle file, uint64_t& size) {
  if (file == kInvalidFile) return false;
  LARGE_INTEGER value;
  if (!GetFileSizeEx(reinterpret_cast<HANDLE>(file), &value)) return false;
  size = static_cast<uint64_t>(value.QuadPart);
  return true;
}

uint64_t CurrentFileTime() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return FromFiletime(now);
}

}  // namespace tarn::platform

namespace tarn::platform {
bool PathStartsWith(const char* path, const char* prefix) {
  if (!path || !prefix) return false;
  const std::wstring widePath = WideFromHost(path), widePrefix = WideFromHost(prefix);
  if (widePath.size() < widePrefix.size()) return false;
  return SameWideText(widePath.substr(0, widePrefix.size()), widePrefix);
}
}  // namespace tarn::platform

namespace tarn::platform {
bool RenameReplacing(const char* from, const char* to) {
  return from && to && MoveFileExW(WidePath(from), WidePath(to), MOVEFILE_REPLACE_EXISTING) != 0;
}

std::string ResolvedPath(const char* path) {
  if (!path) return {};
  // Backup semantics open folders too; the final name follows links and junctions.
  HANDLE h = CreateFileW(WidePath(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  wchar_t buffer[MAX_PATH * 4];
  const DWORD n = GetFinalPathNameByHandleW(h, buffer, MAX_PATH * 4, FILE_NAME_NORMALIZED);
  CloseHandle(h);
  if (n == 0 || n >= MAX_PATH * 4) return {};
  return HostFromWide(buffer);
}
}  // namespace tarn::platform
