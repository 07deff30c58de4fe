#include "support/extraction_folders.h"

#include "platform/host_text.h"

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

const char kSwapped[] = "a folder of its path was moved or replaced during the run";

}  // namespace

void CExtractionFolders::Reset(const std::string& destination) {
  Release();
  m_moved = false;
  m_folders.clear();
  m_byPath.clear();
  m_created.clear();
  m_createdIndex.clear();
  m_private = false;
  m_perBatch = false;
  m_destination = destination;
  if (m_destination.empty()) return;
  if (!fs::EndsWithPathSeparator(m_destination)) m_destination += fs::PathSeparator();
  const fs::FolderHandle held = fs::OpenDestinationFolder(m_destination.c_str());
  if (held == fs::kInvalidFolder) return;
  Add(kNoParent, std::string(), std::string(), held, false);
  m_byPath[m_destination] = 0;
}

void CExtractionFolders::Release() {
  // The batch in hand is looked at while its folders are still held.
  LeaveFolderInUse();
  for (size_t i = 0; i < m_folders.size(); ++i) Close(i);
  m_open.clear();
}

void CExtractionFolders::Close(size_t index) {
  Folder& f = m_folders[index];
  fs::CloseFolder(f.handle);
  f.handle = fs::kInvalidFolder;
}

size_t CExtractionFolders::Add(size_t parent, const std::string& name, const std::string& path,
                               fs::FolderHandle handle, bool created) {
  Folder f{parent, name, path, {}, handle, created, false};
  fs::GetFolderIdentity(handle, f.identity);
  m_folders.push_back(f);
  const size_t index = m_folders.size() - 1;
  if (parent != kNoParent) m_open.push_back(index);
  return index;
}

// Lets go of open folders off the chain in use once the budget is reached;
// they are opened again by name when needed.
void CExtractionFolders::KeepToBudget(size_t keep) {
  if (m_open.size() < fs::kHeldFolderBudget) return;
  for (size_t i = keep; i != kNoParent; i = m_folders[i].parent) m_folders[i].pinned = true;
  std::vector<size_t> still;
  for (const size_t i : m_open) {
    if (m_folders[i].pinned) still.push_back(i);
    else Close(i);
  }
  m_open.swap(still);
  for (size_t i = keep; i != kNoParent; i = m_folders[i].parent) m_folders[i].pinned = false;
}

fs::FolderHandle CExtractionFolders::Handle(size_t index) {
  Folder& f = m_folders[index];
  if (f.handle != fs::kInvalidFolder || f.parent == kNoParent) return f.handle;
  // No folder is let go here: handles given out for the file in hand stay
  // valid until the next PrepareFolders.
  const fs::FolderHandle parent = Handle(f.parent);
  const fs::FolderHandle h = fs::OpenFolderIn(parent, m_folders[index].name.c_str());
  fs::FolderIdentity now;
  if (h == fs::kInvalidFolder || !fs::GetFolderIdentity(h, now) || now != m_folders[index].identity) {
    fs::CloseFolder(h);
    return fs::kInvalidFolder;
  }
  m_folders[index].handle = h;
  m_open.push_back(index);
  return h;
}

// One look by the folder's path below the held destination: any folder on
// the way swapped for a link or another folder makes the path lead
// elsewhere (or nowhere), so it covers the whole chain at the cost of one
// open.
bool CExtractionFolders::ChainIntact(size_t index) {
  const Folder& f = m_folders[index];
  return f.parent == kNoParent || m_private || fs::FolderIsAtPath(m_folders[0].handle, f.path.c_str(), f.identity);
}

// The batch ends with a look at its folder: one moved while its files went
// in is remembered until ConfirmFolderInUse reports it.
void CExtractionFolders::LeaveFolderInUse() {
  if (m_inUse == kNoParent) return;
  if (!ChainIntact(m_inUse)) m_moved = true;
  m_inUse = kNoParent;
}

// Checks index (and the folders above it) before files go into it; per
// batch, only when the batch changes.
bool CExtractionFolders::UseFolder(size_t index) {
  if (!m_perBatch) return ChainIntact(index);
  if (index == m_inUse) return true;
  if (!StillInPlace(index)) return false;
  m_inUse = index;
  return true;
}

bool CExtractionFolders::IsAbove(size_t index, size_t below) const {
  for (size_t i = below; i != kNoParent; i = m_folders[i].parent) {
    if (i == index) return true;
  }
  return false;
}

// One look at index (and so at every folder above it), which also ends the
// batch in hand when that is elsewhere; the look on leaving a folder covers
// the folders above it as well.
bool CExtractionFolders::StillInPlace(size_t index) {
  if (index != m_inUse) {
    const size_t left = m_inUse;
    LeaveFolderInUse();
    if (m_moved) return false;
    if (left != kNoParent && IsAbove(index, left)) return true;
  }
  if (ChainIntact(index)) return true;
  if (index == m_inUse) m_moved = true;
  m_inUse = kNoParent;
  return false;
}

bool CExtractionFolders::ConfirmFolderInUse() {
  LeaveFolderInUse();
  const bool intact = !m_moved;
  m_moved = false;
  return intact;
}

const char* CExtractionFolders::PrepareFolders(const std::string& path, bool* newFolder) {
  if (newFolder) *newFolder = false;
  if (path.size() < m_destination.size() || path.compare(0, m_destination.size(), m_destination) != 0)
    return "lies outside the destination folder";
  if (m_folders.empty()) return "the destination folder cannot be opened";
  const std::vector<size_t> separators = SeparatorsFrom(path, m_destination.size());
  size_t current = 0;
  size_t foundHere = kNoParent;  // the last folder found or made by this call
  size_t start = m_destination.size();
  for (const size_t i : separators) {
    const std::string folder = path.substr(0, i + 1);
    const std::string name = path.substr(start, i - start);
    start = i + 1;
    if (name.empty()) continue;  // two separators in a row name no folder
    const auto known = m_byPath.find(folder);
    if (known != m_byPath.end()) {
      current = known->second;
      continue;
    }
    // A folder this call has just found or made needs no look of its own.
    if (!(m_perBatch && current == foundHere) && !StillInPlace(current)) return kSwapped;
    const fs::FolderHandle parent = Handle(current);
    if (parent == fs::kInvalidFolder) return kSwapped;
    KeepToBudget(current);
    // Inside a folder this run created nothing else has been made: the new
    // folder is created without looking first.
    const fs::PathKind kind =
        m_folders[current].created ? fs::PathKind::Missing : fs::GetPathKindIn(parent, name.c_str());
    fs::FolderHandle held = fs::kInvalidFolder;
    bool made = false;
    switch (kind) {
      case fs::PathKind::Folder:
        held = fs::OpenFolderIn(parent, name.c_str());
        if (held == fs::kInvalidFolder) return "its path runs through a link or a file inside the destination";
        break;
      case fs::PathKind::Missing: {
        const fs::CreateFolderResult r = fs::CreateFolderIn(parent, name.c_str(), held);
        if (r == fs::CreateFolderResult::Failed) return "a folder of its path cannot be created";
        made = r == fs::CreateFolderResult::Created;
        // Someone else made it meanwhile: it must still be a real folder.
        if (!made) held = fs::OpenFolderIn(parent, name.c_str());
        if (held == fs::kInvalidFolder) return "its path runs through a link or a file inside the destination";
        break;
      }
      case fs::PathKind::Link:
        return "its path runs through a link inside the destination";
      case fs::PathKind::File:
      case fs::PathKind::Special:
        return "a file stands where its path needs a folder";
    }
    // Where opening follows a host link (Wine), a link put there between
    // the look and the open shows in a second look.
    if (!made && fs::GetPathKindIn(parent, name.c_str()) != fs::PathKind::Folder) {
      fs::CloseFolder(held);
      return "its path runs through a link inside the destination";
    }
    current = Add(current, name, path.substr(m_destination.size(), i - m_destination.size()), held, made);
    foundHere = current;
    m_byPath[folder] = current;
    if (made) {
      m_created.push_back(folder);
      m_createdIndex.push_back(current);
    }
  }
  // The chain is checked again when the file is committed (HeldFolderOf).
  if (m_perBatch && current == foundHere) {
    // Found or made by its handle in a parent looked at right before (which
    // ended the batch in hand): its batch starts checked.
    m_inUse = current;
  } else if (current != m_inUse) {
    LeaveFolderInUse();
  }
  if (m_moved) return kSwapped;
  KeepToBudget(current);
  if (newFolder) *newFolder = m_folders[current].created;
  return nullptr;
}

bool CExtractionFolders::Covers(const std::string& path) const {
  return !m_folders.empty() && path.size() > m_destination.size() &&
         path.compare(0, m_destination.size(), m_destination) == 0;
}

size_t CExtractionFolders::IndexOfFolderPart(const std::string& path, std::string* name) const {
  if (!Covers(path)) return kNoParent;
  const size_t last = fs::FindLastPathSeparator(path);
  if (last == std::string::npos || last + 1 < m_destination.size()) return kNoParent;
  if (name) *name = path.substr(last + 1);
  const auto found = m_byPath.find(path.substr(0, last + 1));
  return found == m_byPath.end() ? kNoParent : found->second;
}

fs::FolderHandle CExtractionFolders::HeldFolderOf(const std::string& path, std::string* name) {
  const size_t index = IndexOfFolderPart(path, name);
  if (index == kNoParent || !UseFolder(index)) return fs::kInvalidFolder;
  return Handle(index);
}

fs::FolderHandle CExtractionFolders::HeldFolderToWriteIn(const std::string& path) {
  const size_t index = IndexOfFolderPart(path, nullptr);
  return index == kNoParent ? fs::kInvalidFolder : Handle(index);
}

CExtractionFolders::Removal CExtractionFolders::DeleteExtractedFile(const std::string& path) {
  std::string name;
  const size_t index = IndexOfFolderPart(path, &name);
  if (index == kNoParent || !ChainIntact(index)) return Removal::Swapped;
  return fs::DeleteFileIn(Handle(index), name.c_str()) ? Removal::Done : Removal::Left;
}

CExtractionFolders::Removal CExtractionFolders::RemoveCreatedFolders() {
  // Deepest first: a folder is made after its parent, so later is deeper
  // on every chain.
  Removal outcome = Removal::Done;
  for (auto it = m_createdIndex.rbegin(); it != m_createdIndex.rend(); ++it) {
    const size_t index = *it;
    const Folder& f = m_folders[index];
    if (!ChainIntact(f.parent)) {
      outcome = Removal::Swapped;
      continue;
    }
    // Our own hold shares no deletion: it goes first.
    Close(index);
    const fs::FolderHandle parent = Handle(f.parent);
    if (fs::RemoveFolderIn(parent, f.name.c_str(), f.identity)) continue;
    // Gone already (the application removed it) is done; one that still
    // holds something (not ours) is not empty and stays; anything else
    // standing at its name was put there since.
    if (fs::FolderIsAt(parent, f.name.c_str(), f.identity)) {
      if (outcome == Removal::Done) outcome = Removal::Left;
    } else if (fs::GetPathKindIn(parent, f.name.c_str()) != fs::PathKind::Missing) {
      outcome = Removal::Swapped;
    }
  }
  return outcome;
}
