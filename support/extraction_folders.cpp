#include "support/extraction_folders.h"

#include "platform/file_handle.h"
#include "platform/fs.h"
#include "platform/host_text.h"
#include "support/fs_helpers.h"

namespace fs = tarn::platform;

namespace {

// Offsets of the separators in path from `from` on, stepping by character:
// the second byte of a double-byte character may be 0x5C.
std::vector<size_t> SeparatorsFrom(const std::string& path, size_t from) {
  std::vector<size_t> found;
  for (size_t i = from; i < path.size(); i += fs::HostCharacterLength(path.c_str() + i)) {
    if (fs::IsPathSeparator(path[i])) found.push_back(i);
  }
  return found;
}

}  // namespace

void CExtractionFolders::Reset(const std::string& destination) {
  m_destination = destination;
  if (!m_destination.empty() && !fs::EndsWithPathSeparator(m_destination))
    m_destination += fs::PathSeparator();
  m_verified.clear();
  m_createdSet.clear();
  m_created.clear();
}

const char* CExtractionFolders::PrepareFolders(const std::string& path, bool* newFolder) {
  if (newFolder) *newFolder = false;
  if (path.size() < m_destination.size() || path.compare(0, m_destination.size(), m_destination) != 0)
    return "lies outside the destination folder";
  const std::vector<size_t> separators = SeparatorsFrom(path, m_destination.size());
  if (separators.empty()) return nullptr;  // straight in the destination
  const size_t last = separators.back() + 1;
  const std::string parent = path.substr(0, last);
  // Folders are verified outermost first, so a known parent means the
  // whole chain above it was verified too.
  if (m_verified.count(parent)) {
    if (newFolder) *newFolder = m_createdSet.count(parent) != 0;
    return nullptr;
  }
  // Inside a folder this run created nothing else has been made: the new
  // folder is created without looking first.
  bool inCreated = false;
  for (const size_t i : separators) {
    const std::string folder = path.substr(0, i + 1);
    if (m_verified.count(folder)) {
      inCreated = m_createdSet.count(folder) != 0;
      continue;
    }
    const std::string bare = path.substr(0, i);
    bool made = false;
    const fs::PathKind kind = inCreated ? fs::PathKind::Missing : fs::GetPathKind(bare.c_str());
    switch (kind) {
      case fs::PathKind::Folder:
        break;
      case fs::PathKind::Missing: {
        const fs::CreateFolderResult r = fs::CreateFolder(bare.c_str(), kCreatedFolderRules);
        if (r == fs::CreateFolderResult::Failed) return "a folder of its path cannot be created";
        // Someone else made it meanwhile: it must still be a real folder.
        made = r == fs::CreateFolderResult::Created;
        if (!made && fs::GetPathKind(bare.c_str()) != fs::PathKind::Folder)
          return "its path runs through a link or a file inside the destination";
        break;
      }
      case fs::PathKind::Link:
        return "its path runs through a link inside the destination";
      case fs::PathKind::File:
      case fs::PathKind::Special:
        return "a file stands where its path needs a folder";
    }
    m_verified.insert(folder);
    inCreated = made;
    if (made) {
      m_createdSet.insert(folder);
      m_created.push_back(folder);
    }
  }
  if (newFolder) *newFolder = m_createdSet.count(parent) != 0;
  return nullptr;
}
