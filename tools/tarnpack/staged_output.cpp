#include "tools/tarnpack/staged_output.h"

#include "archive/media/spanned_media.h"
#include "platform/file_handle.h"
#include "platform/fs.h"
#include "platform/process.h"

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
// An earlier output file kept in the staging folder while a commit runs.
const char kKeptStart[] = "~old.";
// Staging folders one process may try when its own name is taken (by a
// run of another host that shares the folder, or a killed run of a
// process that had this id before).
constexpr unsigned kStagingTries = 1000;

// Digits at text[at...]: their value in *value and the index after them.
size_t Digits(const std::string& text, size_t at, unsigned long* value) {
  size_t end = at;
  unsigned long long n = 0;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end - at < 10) n = n * 10 + (text[end++] - '0');
  *value = n > 0xFFFFFFFFull ? 0 : static_cast<unsigned long>(n);
  return end;
}

bool StartsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

// Deletes every file of a staging folder, then the folder; a folder that
// holds a folder is not ours to remove.
void RemoveFolderOfFiles(const std::string& folder) {
  std::vector<fs::FolderEntry> entries;
  if (!fs::FindMatching(fs::JoinDirectoryAndName(folder, "*.*").c_str(), entries)) return;
  for (const fs::FolderEntry& e : entries)
    if (e.kind == fs::EntryKind::Folder) return;
  for (const fs::FolderEntry& e : entries) {
    const std::string path = fs::JoinDirectoryAndName(folder, e.name);
    fs::SetPathAttributes(path.c_str(), fs::FS_ATTRIBUTE_NORMAL);
    fs::DeleteFilePath(path.c_str());
  }
  fs::RemoveFolder(folder.c_str());
}
}  // namespace

bool StagedOutput::IsStagingFolderName(const std::string& name, unsigned long* owner) {
  const size_t cut = name.find_last_of('\\');
  const std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
  const size_t start = sizeof(kStagingStart) - 1, endLength = sizeof(kStagingEnd) - 1;
  if (last.size() <= start + endLength || !StartsWith(last, kStagingStart) ||
      last.compare(last.size() - endLength, endLength, kStagingEnd) != 0)
    return false;
  const size_t stop = last.size() - endLength;
  unsigned long pid = 0, n = 0;
  size_t at = Digits(last, start, &pid);
  if (at == start) return false;
  if (at < stop && last[at] == '-') {
    const size_t from = at + 1;
    at = Digits(last, from, &n);
    if (at == from) return false;
  }
  if (at != stop) return false;
  if (owner) *owner = pid;
  return true;
}

void StagedOutput::RemoveStaleStaging(const std::string& folder) {
  std::vector<fs::FolderEntry> entries;
  if (!fs::FindMatching(Join(folder, std::string(kStagingStart) + "*" + kStagingEnd).c_str(), entries)) return;
  const unsigned long self = fs::CurrentProcessId();
  for (const fs::FolderEntry& e : entries) {
    unsigned long owner = 0;
    // A link is never followed: what it leads to is not a staging folder of ours.
    if (e.kind != fs::EntryKind::Folder || !IsStagingFolderName(e.name, &owner)) continue;
    if (owner == self || fs::IsProcessRunning(owner)) continue;
    const std::string staging = Join(folder, e.name);
    std::vector<fs::FolderEntry> files;
    if (!fs::FindMatching(fs::JoinDirectoryAndName(staging, "*.*").c_str(), files)) continue;
    // Killed mid-commit: while a new file waits here the archive itself
    // was not moved yet, so the earlier set is made whole again.
    bool committing = false, unmoved = false;
    for (const fs::FolderEntry& f : files) {
      if (StartsWith(f.name, kKeptStart)) committing = true;
      else unmoved = true;
    }
    if (committing && unmoved) {
      for (const fs::FolderEntry& f : files) {
        if (!StartsWith(f.name, kKeptStart)) continue;
        const std::string kept = fs::JoinDirectoryAndName(staging, f.name);
        fs::ReplaceWithFile(kept.c_str(), Join(folder, f.name.substr(sizeof(kKeptStart) - 1)).c_str());
      }
    }
    RemoveFolderOfFiles(staging);
  }
}

bool StagedOutput::Prepare(std::string* error) {
  const std::string folder = FolderOf(m_output);
  RemoveStaleStaging(folder);
  // A dot name keeps the folder out of ordinary listings; creating a folder
  // is atomic, so parallel builds each get their own.
  const std::string owner = kStagingStart + std::to_string(fs::CurrentProcessId());
  for (unsigned n = 0; n < kStagingTries; ++n) {
    const std::string candidate = Join(folder, owner + (n ? "-" + std::to_string(n) : "") + kStagingEnd);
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

bool StagedOutput::KeepEarlierVolumes(const std::vector<std::string>& targets, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const std::string& to = targets[i];
    if (!fs::IsExistingFile(to.c_str())) continue;
    const std::string kept = fs::JoinDirectoryAndName(m_folder, kKeptStart + NameOf(to));
    // A second name keeps the file at its place; where the volume has no
    // such names it waits here instead (a volume, never the archive itself).
    if (!fs::AddFileName(to.c_str(), kept.c_str()) && !fs::ReplaceWithFile(to.c_str(), kept.c_str())) return false;
    m_kept.emplace_back(to, kept);
  }
  return true;
}

bool StagedOutput::PutBackEarlierVolumes() {
  bool all = true;
  for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it)
    all = fs::ReplaceWithFile(it->second.c_str(), it->first.c_str()) && all;
  m_kept.clear();
  // A volume that could not go back may have its only copy in the staging
  // folder: the folder stays, and the next create puts the volume back.
  if (!all) m_folder.clear();
  return all;
}

std::string StagedOutput::PutBackNote() {
  const std::string staging = m_folder;
  if (PutBackEarlierVolumes()) return "";
  return "; an earlier volume could not be put back and waits in " + staging;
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
  // The archive goes last and alone: when its move fails, nothing of the
  // earlier output has changed once the volumes are back.
  if (!KeepEarlierVolumes(targets, staged.size())) {
    *error = "cannot replace the volumes of " + m_output + " (is one in use?)" + PutBackNote();
    return false;
  }
  std::vector<std::string> sources = staged;
  sources.push_back(m_buildPath);
  for (size_t i = 0; i < sources.size(); ++i) {
    if (fs::ReplaceWithFile(sources[i].c_str(), targets[i].c_str())) continue;
    for (size_t j = 0; j < i; ++j) fs::DeleteFilePath(targets[j].c_str());
    *error = "cannot replace " + targets[i] + " (is it in use?)" + PutBackNote();
    return false;
  }
  m_kept.clear();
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
  RemoveFolderOfFiles(m_folder);
  m_folder.clear();
}

}  // namespace tarnpack
