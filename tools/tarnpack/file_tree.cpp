#include "tools/tarnpack/file_tree.h"

#include <algorithm>

#include "platform/file_handle.h"
#include "platform/fs.h"

namespace fs = tarn::platform;

namespace tarnpack {
namespace {

void WalkFolder(const std::string& folder, const std::string& prefix, std::vector<SourceFile>& files,
                std::vector<WalkProblem>& problems) {
  std::vector<fs::FolderEntry> entries;
  if (!fs::FindMatching((folder + fs::PathSeparator() + "*.*").c_str(), entries)) {
    problems.push_back({folder, "cannot read folder"});
    return;
  }
  std::sort(entries.begin(), entries.end(),
            [](const fs::FolderEntry& a, const fs::FolderEntry& b) { return a.name < b.name; });
  for (const fs::FolderEntry& e : entries) {
    const std::string path = folder + fs::PathSeparator() + e.name;
    const std::string name = prefix.empty() ? e.name : prefix + "\\" + e.name;
    fs::EntryKind kind = e.kind;
    if (kind == fs::EntryKind::Link) {
      const uint32_t attributes = fs::GetPathAttributes(path.c_str());
      if (attributes == fs::FS_INVALID_ATTRIBUTES) {
        problems.push_back({path, "broken link"});
        continue;
      }
      // A link to a folder could lead round in a circle: not followed.
      if (attributes & fs::FS_ATTRIBUTE_DIRECTORY) continue;
      kind = fs::EntryKind::File;
    }
    if (kind == fs::EntryKind::Folder) {
      WalkFolder(path, name, files, problems);
    } else {
      files.push_back({path, name});
    }
  }
}

}  // namespace

void WalkSources(const std::string& root, std::vector<SourceFile>& files, std::vector<WalkProblem>& problems) {
  std::string path = root;
  while (path.size() > 1 && fs::IsPathSeparator(path.back()) && !(path.size() == 3 && path[1] == ':')) path.pop_back();
  const uint32_t attributes = fs::GetPathAttributes(path.c_str());
  if (attributes == fs::FS_INVALID_ATTRIBUTES) {
    problems.push_back({root, "no such file or folder"});
    return;
  }
  size_t cut = path.size();
  while (cut > 0 && !fs::IsPathSeparator(path[cut - 1])) --cut;
  std::string last = path.substr(cut);
  if (last == "." || last == ".." || last.empty() || (last.size() == 2 && last[1] == ':')) last.clear();
  if (attributes & fs::FS_ATTRIBUTE_DIRECTORY) {
    WalkFolder(path, last, files, problems);
  } else {
    files.push_back({path, last});
  }
}

}  // namespace tarnpack
