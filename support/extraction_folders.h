#pragma once
// The folders below one extraction destination, as one run finds and makes
// them. Every folder an entry's path crosses must be a real folder: a link
// (symbolic link, junction), a file or a special file in the way refuses
// the entry, so nothing is written outside the destination. Each folder is
// found or made by its name in its already-open parent, never by a path, and
// held open (see tarn::platform::kHeldFolderBudget); before each use its
// path is checked to lead to the very folder found (and so through the very
// folders above it),
// so a folder renamed away and replaced by a link mid-run refuses what
// follows instead of leading outside. The ones the run created are
// remembered, so that files in them need no existence checks and clean-up
// removes them through the same handles.
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/fs.h"

class CExtractionFolders {
 public:
  CExtractionFolders() = default;
  explicit CExtractionFolders(const std::string& destination) { Reset(destination); }
  ~CExtractionFolders() { Release(); }
  CExtractionFolders(const CExtractionFolders&) = delete;
  CExtractionFolders& operator=(const CExtractionFolders&) = delete;

  // Starts over for a destination (created by the caller beforehand; it may
  // itself be a link the user chose), which is opened and held from here.
  void Reset(const std::string& destination);
  const std::string& Destination() const { return m_destination; }
  // The destination is private to the user who runs this (the run's own
  // temporary folder, which the caller checks itself): nobody else can swap
  // what lies below it, so the check before each use is left out (under Wine
  // it costs a folder open per file). Until the next Reset.
  void SetDestinationPrivate() { m_private = true; }
  // Files of one folder in a row are checked as one batch: the folder when
  // the first of them asks for it, and again when the next file or folder
  // is elsewhere or the run ends (ConfirmFolderInUse), instead of before
  // every file (under Wine a folder open each). Files are still written
  // only through the held folders, never through a link; a folder moved
  // away meanwhile took the batch's files with it, and that fails the run.
  // For a caller that ends its run with ConfirmFolderInUse; until the next
  // Reset.
  void CheckPerBatch() { m_perBatch = true; }
  // Ends the batch in use: false when its folder was moved or replaced
  // while its files were written (or had been found so before, since the
  // last call).
  bool ConfirmFolderInUse();

  // Makes sure every folder of path below the destination is a real folder,
  // creating the missing ones (they take what their parent passes on). path
  // is the destination joined with an entry name (JoinEntryPath); the last
  // component is the file and is not touched. Null when all is well,
  // otherwise the reason in English. newFolder (may be null) tells whether
  // the file's own folder was created by this run.
  const char* PrepareFolders(const std::string& path, bool* newFolder = nullptr);

  // True when path lies below the destination (which is held): its folder
  // must then be reached through HeldFolderOf, never by its path.
  bool Covers(const std::string& path) const;
  // The held folder of path (prepared before), after checking that it and
  // every folder above it up to the destination are still the ones found;
  // kInvalidFolder when not (or not prepared). name gets the last component.
  tarn::platform::FolderHandle HeldFolderOf(const std::string& path, std::string* name = nullptr);
  // The held folder of path for a file that is only made there, not yet
  // put in place: no check, since HeldFolderOf checks the folder when the
  // file is committed (one made in a folder moved away meanwhile is then
  // deleted there through the same handle).
  tarn::platform::FolderHandle HeldFolderToWriteIn(const std::string& path);

  // The folders this run created, outermost first, with a trailing separator.
  const std::vector<std::string>& CreatedFolders() const { return m_created; }

  // Clean-up, through the held folders only.
  enum class Removal { Done, Left, Swapped };
  // Deletes the file (or link) at path, prepared before. Swapped: its folder
  // is no longer the one found, and nothing was deleted.
  Removal DeleteExtractedFile(const std::string& path);
  // Removes the empty folders this run created, deepest first. Swapped when
  // one of them (or a folder above) was replaced: it and its parents stay.
  Removal RemoveCreatedFolders();

  // Lets go of every folder (the destination included); Reset opens again.
  void Release();

 private:
  struct Folder {
    size_t parent;  // kNoParent for the destination
    std::string name;
    std::string path;  // below the destination, without a trailing separator
    tarn::platform::FolderIdentity identity;
    tarn::platform::FolderHandle handle;
    bool created;
    bool pinned;  // on the chain in use: not let go to keep to the budget
  };
  static constexpr size_t kNoParent = static_cast<size_t>(-1);

  tarn::platform::FolderHandle Handle(size_t index);
  void KeepToBudget(size_t keep);
  bool ChainIntact(size_t index);
  bool UseFolder(size_t index);
  bool StillInPlace(size_t index);
  bool IsAbove(size_t index, size_t below) const;
  void LeaveFolderInUse();
  void Close(size_t index);
  size_t Add(size_t parent, const std::string& name, const std::string& path, tarn::platform::FolderHandle handle,
             bool created);
  size_t IndexOfFolderPart(const std::string& path, std::string* name) const;

  std::string m_destination;  // with a trailing separator
  bool m_private = false;
  bool m_perBatch = false;
  size_t m_inUse = kNoParent;  // the folder of the batch in hand (checked on entry)
  bool m_moved = false;        // a batch's folder was found moved on leaving
  std::vector<Folder> m_folders;  // [0]: the destination, once held
  std::unordered_map<std::string, size_t> m_byPath;  // with a trailing separator
  std::vector<size_t> m_open;  // folders whose handle is open, the destination aside
  std::vector<std::string> m_created;
  std::vector<size_t> m_createdIndex;
};
