#include "platform/file_handle.h"
#include "platform/transfer_loop.h"

#include <windows.h>

#include "platform/host_files.h"
#include "platform/win32/host_text_internal.h"

namespace tarn::platform {

FileHandle OpenFileHandle(const char* path, uint32_t access, FileCreation creation, uint32_t share) {
  if (!path || !*path) return kInvalidFile;
  DWORD rights = 0;
  if (access & FILE_ACCESS_READ) rights |= GENERIC_READ;
  if (access & FILE_ACCESS_WRITE) rights |= GENERIC_WRITE;
  // With neither share bit set this stays 0, and other opens of the file fail until the handle is
  // closed.
  DWORD sharing = 0;
  if (share & FILE_SHARE_READ_ACCESS) sharing |= FILE_SHARE_READ;
  if (share & FILE_SHARE_WRITE_ACCESS) sharing |= FILE_SHARE_WRITE;
  DWORD disposition = creation == FileCreation::CreateAlways ? CREATE_ALWAYS
                      : creation == FileCreation::OpenAlways ? OPEN_ALWAYS
                                                             : OPEN_EXISTING;
  HANDLE h = CreateFileW(WidePath(path), rights, sharing, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return kInvalidFile;
  return reinterpret_cast<FileHandle>(h);
}

static bool Transfer(FileHandle file, bool reading, void* buffer, const void* data,
                     uint32_t count, uint32_t* done) {
  if (done) *done = 0;
  if (file == kInvalidFile) return false;
  HANDLE h = reinterpret_cast<HANDLE>(file);
  int64_t n = TransferAll(count, [&](uint32_t at, uint32_t left) -> int64_t {
    DWORD r = 0;
    BOOL ok = reading ? ReadFile(h, static_cast<char*>(buffer) + at, left, &r, nullptr)
                      : WriteFile(h, static_cast<const char*>(data) + at, left, &r, nullptr);
    return ok ? static_cast<int64_t>(r) : kTransferFailed;
  });
  uint32_t moved = n < 0 ? 0 : static_cast<uint32_t>(n);
  if (done) *done = moved;
  return moved == count;
}

bool host::ReadFileHandle(FileHandle file, void* buffer, uint32_t count, uint32_t* done) {
  if (!buffer && count) return false;
  return Transfer(file, true, buffer, nullptr, count, done);
}

bool host::WriteFileHandle(FileHandle file, const void* data, uint32_t count, uint32_t* done) {
  if (!data && count) return false;
  return Transfer(file, false, nullptr, data, count, done);
}

bool host::SeekFileHandle(FileHandle file, uint64_t offset) {
  if (file == kInvalidFile) return false;
  LARGE_INTEGER to;
  to.QuadPart = offset;
  return SetFilePointerEx(reinterpret_cast<HANDLE>(file), to, nullptr, FILE_BEGIN) != 0;
}

void CloseFileHandle(FileHandle file) {
  if (file != kInvalidFile) CloseHandle(reinterpret_cast<HANDLE>(file));
}

bool IsExistingFile(const char* path) {
  if (!path) return false;
  DWORD attributes = GetFileAttributesW(WidePath(path));
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool SamePathText(const char* a, const char* b) {
  // Only the text is compared, ignoring case: "a/b" and "a\b" differ, and null equals empty.
  return SameWideText(WideFromHost(a), WideFromHost(b));
}

char PathSeparator() { return '\\'; }
bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

std::string JoinDirectoryAndName(const std::string& directory, const std::string& name) {
  return directory + "\\" + name;
}

}  // namespace tarn::platform
