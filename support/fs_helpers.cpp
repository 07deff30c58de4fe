#include "support/fs_helpers.h"

#include <cstring>
#include <vector>

#include "platform/file_handle.h"
#include "platform/fs.h"
#include "platform/host_text.h"

namespace fs = tarn::platform;

namespace {

// Takes both forms on every host, because an entry name may use either one.
bool IsAnySeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

int CreateDirectoryPath(const char* path) {
  if (!path) return 0;
  size_t n = std::strlen(path);
  std::string copy;
  if (n > 2 && path[0] == '"') {
    copy.assign(path + 1, n - 2);
  } else {
    copy.assign(path, n);
  }
  // The fixed 520-byte buffers hold 519 characters; a longer path is
  // refused rather than cut.
  if (copy.size() > kCreatePathMax) return 0;

  size_t scan = 1;
  if (copy.size() > 2 && fs::IsPathSeparator(copy[0]) && fs::IsPathSeparator(copy[1])) {
    // \\server\share\...: neither the server nor the share is created.
    size_t server = 2;
    while (server < copy.size() && !fs::IsPathSeparator(copy[server])) ++server;
    if (server >= copy.size()) return 0;
    size_t share = server + 1;
    while (share < copy.size() && !fs::IsPathSeparator(copy[share])) ++share;
    if (share >= copy.size()) return 0;
    scan = share + 1;
  }

  // Stepping by character: a double-byte character may end in 0x5C.
  bool afterSeparator = fs::IsPathSeparator(copy[scan - 1]);
  for (size_t i = scan; i < copy.size(); i += fs::HostCharacterLength(copy.c_str() + i)) {
    const bool separator = fs::IsPathSeparator(copy[i]);
    // Two separators in a row name no new folder.
    const bool twice = separator && afterSeparator;
    afterSeparator = separator;
    if (!separator || twice) continue;
    const std::string prefix = copy.substr(0, i + 1);
    if (prefix.size() > 2 && copy[i - 1] == ':') continue;  // a drive root such as C:\ .
    if (fs::CreateFolder(prefix.c_str(), nullptr) == fs::CreateFolderResult::Failed) return 0;
  }
  return 1;
}

int DirectoryExists(const char* path) {
  if (!path) return 0;
  std::string copy(path);
  if (copy.size() > kDirectoryExistsMax) return 0;
  if (!copy.empty() && fs::IsPathSeparator(copy.back())) copy.pop_back();
  const uint32_t attributes = fs::GetPathAttributes(copy.c_str());
  // The failure value is ruled out first, since its bits could include the directory bit.
  return attributes != fs::FS_INVALID_ATTRIBUTES && (attributes & fs::FS_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

bool DeleteTree(const char* pattern) {
  if (!pattern || !*pattern) return true;
  std::string text(pattern);
  if (fs::IsPathSeparator(text.back())) text += "*.*";
  // The entries carry bare names, so the folder part is kept to rebuild full paths: C:\a\*.* gives
  // C:\a\, and a pattern without a separator gives an empty one.
  size_t cut = text.size();
  while (cut > 0 && !fs::IsPathSeparator(text[cut - 1])) --cut;
  const std::string folder = text.substr(0, cut);

  // The matches are collected before anything is deleted, so the deletions do not disturb the
  // listing.
  std::vector<fs::FolderEntry> entries;
  if (!fs::FindMatching(text.c_str(), entries)) return true;
  bool gone = true;
  for (const fs::FolderEntry& e : entries) {
    const std::string full = folder + e.name;
    switch (e.kind) {
      case fs::EntryKind::Link:
        // Never followed: only the link goes, whatever it points to.
        if (!fs::DeleteFilePath(full.c_str()) && !fs::RemoveFolder(full.c_str())) gone = false;
        break;
      case fs::EntryKind::Folder:
        // The contents go first, because a folder must be empty to be removed.
        if (!DeleteTree((full + fs::PathSeparator() + "*.*").c_str())) gone = false;
        if (!fs::RemoveFolder(full.c_str())) gone = false;
        break;
      case fs::EntryKind::File:
        // A read-only attribute would block the deletion. The result is not checked here; the
        // deletion itself shows whether the file went.
        fs::SetPathAttributes(full.c_str(), fs::FS_ATTRIBUTE_NORMAL);
        if (!fs::DeleteFilePath(full.c_str())) gone = false;
        break;
    }
  }
  return gone;
}

bool EmptyHeldFolder(fs::FolderHandle folder) {
  std::vector<fs::FolderEntry> entries;
  if (!fs::ListFolder(folder, entries)) return false;
  for (const fs::FolderEntry& e : entries) {
    if (e.kind != fs::EntryKind::Folder) {
      fs::DeleteFileIn(folder, e.name.c_str());
      continue;
    }
    const fs::FolderHandle sub = fs::OpenFolderIn(folder, e.name.c_str());
    fs::FolderIdentity identity;
    // A link put there since the listing is not opened: it goes as a link.
    if (sub == fs::kInvalidFolder || !fs::GetFolderIdentity(sub, identity)) {
      fs::DeleteFileIn(folder, e.name.c_str());
      fs::CloseFolder(sub);
      continue;
    }
    EmptyHeldFolder(sub);
    fs::CloseFolder(sub);
    fs::RemoveFolderIn(folder, e.name.c_str(), identity);
  }
  return fs::ListFolder(folder, entries) && entries.empty();
}

bool MatchesNothing(const char* pattern) {
  std::vector<fs::FolderEntry> entries;
  return !fs::FindMatching(pattern, entries) || entries.empty();
}

bool IsSafeEntryName(const char* name) {
  if (!name || !*name) return false;
  if (IsAnySeparator(name[0])) return false;                 // absolute, or \\server
  if (name[0] != '\0' && name[1] == ':') return false;        // a drive letter: C:\x or C:x
  const char* p = name;
  while (*p) {
    const char* end = p;
    while (*end && !IsAnySeparator(*end)) ++end;
    // Windows drops trailing dots and blanks of a component, so "..." and
    // ".. " reach the parent as ".." does.
    size_t len = static_cast<size_t>(end - p);
    size_t dots = 0;
    bool onlyDotsAndBlanks = len > 0;
    for (const char* q = p; q < end; ++q) {
      if (*q == '.') ++dots;
      else if (*q != ' ') onlyDotsAndBlanks = false;
    }
    // "a/.. /b" is refused for its second component, while "a..b" and a single "." pass.
    if (onlyDotsAndBlanks && dots >= 2) return false;
    p = *end ? end + 1 : end;
  }
  return true;
}

std::string JoinEntryPath(const char* folder, const char* name) {
  std::string path = folder ? folder : "";
  if (!path.empty() && !fs::IsPathSeparator(path.back())) path += fs::PathSeparator();
  for (const char* p = name ? name : ""; *p; ++p) path += IsAnySeparator(*p) ? fs::PathSeparator() : *p;
  return path;
}

tarn::platform::FolderHandle COpenTargetFolder::Hold(const std::string& path) {
  if (m_handle != fs::kInvalidFolder && path == m_path) return m_handle;
  Release();
  m_handle = fs::OpenFolder(path.c_str());
  if (m_handle != fs::kInvalidFolder) m_path = path;
  return m_handle;
}

void COpenTargetFolder::Release() {
  fs::CloseFolder(m_handle);
  m_handle = fs::kInvalidFolder;
  m_path.clear();
}
