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

namespace {
const char kStagingStart[] = ".tarnpack-";
const char kStagingEnd[] = ".tmp";
}  // namespace

bool StagedOutput::IsStagingFolderName(const std::string& name) {
  const size_t cut = name.find_last_of('\\');
  const std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
  const std::string start = kStagingStart, end = kStagingEnd;
  if (last.size() <= start.size() + end.size() || last.compare(0, start.size(), start) != 0 ||
      last.compare(last.size() - end.size(), end.size(), end) != 0)
    return false;
  for (size_t i = start.size(); i < last.size() - end.size(); ++i)
    if (last[i] < '0' || last[i] > '9') return false;
  return true;
}

bool StagedOutput::Prepare(std::string* error) {
  const std::string folder = FolderOf(m_output);
  // A dot name keeps the folder out of ordinary listings; creating a folder
  // is atomic, so parallel builds each get their own.
  for (unsigned n = 0; n < 1000; ++n) {
    const std::string candidate = Join(folder, kStagingStart + std::to_string(n) + kStagingEnd);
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
  // The files there now go aside into the staging folder first: a move that
  // fails part way puts them back, so the earlier output stays whole.
  std::vector<std::pair<std::string, std::string>> parked;  // (final name, where it waits)
  const auto restore = [&parked] {
    for (auto it = parked.rbegin(); it != parked.rend(); ++it) fs::ReplaceWithFile(it->second.c_str(), it->first.c_str());
  };
  for (const std::string& to : targets) {
    if (!fs::IsExistingFile(to.c_str())) continue;
    const std::string aside = fs::JoinDirectoryAndName(m_folder, "~old." + NameOf(to));
    if (!fs::ReplaceWithFile(to.c_str(), aside.c_str())) {
      restore();
      *error = "cannot replace " + to + " (is it in use?)";
      return false;
    }
    parked.emplace_back(to, aside);
  }
  // Volumes first: the archive appears under its name only with its body in place.
  std::vector<std::string> sources = staged;
  sources.push_back(m_buildPath);
  for (size_t i = 0; i < sources.size(); ++i) {
    if (!fs::ReplaceWithFile(sources[i].c_str(), targets[i].c_str())) {
      for (size_t j = 0; j < i; ++j) fs::DeleteFilePath(targets[j].c_str());
      restore();
      *error = "cannot replace " + targets[i];
      return false;
    }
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
