#include "tools/tarnpack/staged_output.h"

#include "archive/media/spanned_media.h"
#include "platform/file_handle.h"
#include "platform/fs.h"

namespace fs = tarn::platform;

namespace tarnpack {
namespace {

constexpr unsigned kMaxVolumes = 0xFFFF;

std::string FolderOf(const std::string& path) {
  size_t cut = path.size();
  while (cut > 0 && !fs::IsPathSeparator(path[cut - 1])) --cut;
  return path.substr(0, cut);
}

std::string NameOf(const std::string& path) { return path.substr(FolderOf(path).size()); }

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : fs::JoinDirectoryAndName(folder, name);
}

// Whether path starts with the header of volume n of some volume set: only
// such a file is taken for a leftover of an earlier build.
bool IsVolumeFile(const std::string& path, size_t n) {
  fs::FileHandle h = fs::OpenFileHandle(path.c_str(), fs::FILE_ACCESS_READ, fs::FileCreation::OpenExisting,
                                        fs::FILE_SHARE_READ_ACCESS);
  if (h == fs::kInvalidFile) return false;
  VOLUME_HEADER header{};
  uint32_t done = 0;
  const bool read = fs::ReadFileHandle(h, &header, sizeof(header), &done) && done == sizeof(header);
  fs::CloseFileHandle(h);
  return read && header.wSignature == VOLUME_SIGNATURE && header.wVolume == n;
}

}  // namespace

StagedOutput::StagedOutput(const std::string& output, bool package, bool volumes)
    : m_output(output), m_package(package), m_volumes(volumes) {}

StagedOutput::~StagedOutput() { RemoveStaged(); }

std::vector<std::string> StagedOutput::VolumeFiles(const std::string& path, bool package) {
  std::vector<std::string> files;
  std::string base = path;
  if (package) {
    std::string directory, name, extension;
    CSpannedMedia::SplitVolumePath(path.c_str(), directory, name, extension);
    base = Join(directory, name + ".0");
    if (!fs::IsExistingFile(base.c_str())) return files;
    files.push_back(base);
  }
  for (unsigned n = 1; n <= kMaxVolumes; ++n) {
    const std::string volume = CSpannedMedia::VolumePath(base, static_cast<uint16_t>(n));
    if (!fs::IsExistingFile(volume.c_str())) break;
    files.push_back(volume);
  }
  return files;
}

std::vector<std::string> StagedOutput::ExistingOutputFiles(const std::string& output, bool package, bool volumes) {
  std::vector<std::string> files;
  if (fs::IsExistingFile(output.c_str())) files.push_back(output);
  if (volumes)
    for (const std::string& v : VolumeFiles(output, package)) files.push_back(v);
  return files;
}

bool StagedOutput::Prepare(std::string* error) {
  const std::string folder = FolderOf(m_output);
  // A dot name keeps the folder out of ordinary listings; creating a folder
  // is atomic, so parallel builds each get their own.
  for (unsigned n = 0; n < 1000; ++n) {
    const std::string candidate = Join(folder, ".tarnpack-" + std::to_string(n) + ".tmp");
    const fs::CreateFolderResult made = fs::CreateFolder(candidate.c_str(), nullptr);
    if (made == fs::CreateFolderResult::AlreadyExists) continue;
    if (made == fs::CreateFolderResult::Failed) break;
    m_folder = candidate;
    m_buildPath = fs::JoinDirectoryAndName(candidate, NameOf(m_output));
    return true;
  }
  *error = "cannot create a working folder in " + (folder.empty() ? std::string(".") : folder) +
           " (is it writable?)";
  return false;
}

bool StagedOutput::Commit(std::string* error) {
  const std::vector<std::string> staged = m_volumes ? VolumeFiles(m_buildPath, m_package) : std::vector<std::string>();
  const std::string folder = FolderOf(m_output);
  // Nothing is moved unless every name can take its file.
  std::vector<std::string> targets;
  for (const std::string& from : staged) targets.push_back(Join(folder, NameOf(from)));
  targets.push_back(m_output);
  for (const std::string& to : targets) {
    const uint32_t attributes = fs::GetPathAttributes(to.c_str());
    if (attributes != fs::FS_INVALID_ATTRIBUTES && (attributes & fs::FS_ATTRIBUTE_DIRECTORY)) {
      *error = "cannot replace " + to + ": it is a folder";
      return false;
    }
  }
  // Volumes first: the archive appears under its name only with its body in place.
  for (const std::string& from : staged) {
    const std::string to = Join(folder, NameOf(from));
    if (!fs::ReplaceWithFile(from.c_str(), to.c_str())) {
      *error = "cannot replace " + to;
      return false;
    }
  }
  if (!fs::ReplaceWithFile(m_buildPath.c_str(), m_output.c_str())) {
    *error = "cannot replace the file (is it in use or read-only?)";
    return false;
  }
  // Volumes of an earlier, longer set would be taken for part of this one.
  if (m_volumes) {
    const std::vector<std::string> now = VolumeFiles(m_output, m_package);
    const size_t first = m_package ? 0 : 1;  // a plain archive's list starts at volume 1
    for (size_t i = staged.size(); i < now.size(); ++i)
      if (IsVolumeFile(now[i], i + first)) fs::DeleteFilePath(now[i].c_str());
  }
  return true;
}

void StagedOutput::RemoveStaged() {
  if (m_folder.empty()) return;
  std::vector<fs::FolderEntry> entries;
  if (fs::FindMatching(fs::JoinDirectoryAndName(m_folder, "*.*").c_str(), entries)) {
    for (const fs::FolderEntry& e : entries) {
      const std::string path = fs::JoinDirectoryAndName(m_folder, e.name);
      fs::SetPathAttributes(path.c_str(), fs::FS_ATTRIBUTE_NORMAL);
      fs::DeleteFilePath(path.c_str());
    }
  }
  fs::RemoveFolder(m_folder.c_str());
  m_folder.clear();
}

}  // namespace tarnpack
