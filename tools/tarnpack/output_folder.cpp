#include "tools/tarnpack/output_folder.h"

#include "platform/file_handle.h"
#include "platform/fs.h"

namespace fs = tarn::platform;

namespace tarnpack {

std::string ParentFolder(const std::string& path) {
  size_t cut = path.size();
  while (cut > 0 && fs::IsPathSeparator(path[cut - 1])) --cut;
  while (cut > 0 && !fs::IsPathSeparator(path[cut - 1])) --cut;
  if (cut == 0) return std::string();
  size_t keep = cut;
  while (keep > 1 && fs::IsPathSeparator(path[keep - 1])) --keep;
  // "/" and "C:\" keep their separator: without it they would name another place.
  if (keep == 1 || path[keep - 1] == ':') return path.substr(0, keep == 1 ? 1 : keep + 1);
  return path.substr(0, keep);
}

OutputFolder::~OutputFolder() {
  for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) fs::RemoveFolder(it->c_str());
}

bool OutputFolder::Make(std::string* error) {
  std::vector<std::string> missing;  // innermost first
  for (std::string folder = ParentFolder(m_output); !folder.empty(); folder = ParentFolder(folder)) {
    if (fs::GetPathAttributes(folder.c_str()) != fs::FS_INVALID_ATTRIBUTES) break;
    missing.push_back(folder);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    const fs::CreateFolderResult made = fs::CreateFolder(it->c_str(), nullptr);
    if (made == fs::CreateFolderResult::Created) m_made.push_back(*it);
    if (made == fs::CreateFolderResult::Failed) {
      *error = "cannot create the folder " + *it;
      return false;
    }
  }
  return true;
}

}  // namespace tarnpack
