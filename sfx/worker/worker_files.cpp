#include "sfx/worker/worker_files.h"

#include <windows.h>

#include "platform/file_handle.h"
#include "platform/fs.h"
#include "platform/host_text.h"
#include "platform/win32/wide_text.h"

namespace sfx_worker_files {

namespace fs = tarn::platform;

PathKind KindOf(const std::string& path) {
  std::string p = path;
  // "C:\Out\a\" names the folder too.
  if (p.size() > 3 && fs::EndsWithPathSeparator(p)) p.pop_back();
  uint32_t attributes = fs::GetPathAttributes(p.c_str());
  if (attributes == fs::FS_INVALID_ATTRIBUTES) return PathKind::Missing;
  if (attributes & fs::FS_ATTRIBUTE_DIRECTORY) return PathKind::Folder;
  return (attributes & fs::FS_ATTRIBUTE_READONLY) ? PathKind::ReadOnlyFile : PathKind::File;
}

bool MakeNormalAndDelete(const std::string& path) {
  // Windows refuses to delete a read-only file, so the attribute is cleared first; only the
  // deletion decides the result.
  fs::SetPathAttributes(path.c_str(), fs::FS_ATTRIBUTE_NORMAL);
  return fs::DeleteFilePath(path.c_str());
}

std::string FoldedPath(const std::string& path) {
  // In UTF-16: the bytes of UTF-8 text are no letters of any code page.
  std::wstring folded = tarn::platform::WideFromHost(path);
  if (!folded.empty()) CharUpperBuffW(&folded[0], static_cast<DWORD>(folded.size()));
  return tarn::platform::HostFromWide(folded);
}

bool RemoveEmptyFolder(const std::string& path) { return fs::RemoveFolder(path.c_str()); }

bool SameFolder(std::string a, std::string b) {
  if (a.empty() || b.empty()) return false;
  // By character: the last byte may be the second of a double-byte one.
  if (!fs::EndsWithPathSeparator(a)) a += '\\';
  if (!fs::EndsWithPathSeparator(b)) b += '\\';
  return fs::SamePathText(a.c_str(), b.c_str());
}

}  // namespace sfx_worker_files
