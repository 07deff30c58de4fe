#include "sfx/worker/worker_files.h"

#include <windows.h>

namespace sfx_worker_files {

PathKind KindOf(const std::string& path) {
  std::string p = path;
  // "C:\Out\a\" names the folder too.
  if (p.size() > 3 && p.back() == '\\') p.pop_back();
  DWORD attributes = GetFileAttributesA(p.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Folder;
  return (attributes & FILE_ATTRIBUTE_READONLY) ? PathKind::ReadOnlyFile : PathKind::File;
}

bool MakeNormalAndDelete(const std::string& path) {
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  return DeleteFileA(path.c_str()) != 0;
}

bool RemoveEmptyFolder(const std::string& path) { return RemoveDirectoryA(path.c_str()) != 0; }

}  // namespace sfx_worker_files
