#pragma once
// File-system helpers: creating a folder path,
// testing for a folder, emptying a folder tree, and the checks and joins
// that keep archive entry names inside their destination.
#include <cstddef>
#include <string>

#include "platform/fs.h"

// Longest paths the helpers take: what Windows takes in the long form of a
// path (NUL excluded).
constexpr size_t kCreatePathMax = 32767;
constexpr size_t kDirectoryExistsMax = 32767;

// Creates every missing folder of path: the last component only when the
// path ends with a separator. Surrounding double quotes are dropped. The
// folders carry no access rules of their own: they take what their parent
// passes on, as anything the user makes there would (see
// docs/extraction.md).
// 1 when all those folders exist afterwards, 0 on failure (also for a path
// longer than kCreatePathMax, or a network path without its share).
int CreateDirectoryPath(const char* path);

// 1 when path names an existing folder (one trailing separator ignored).
int DirectoryExists(const char* path);

// Deletes what pattern matches (folder part + "*.*" empties that folder),
// recursively; read-only files included. A link is removed itself: nothing
// it points to is touched. False when something it matched could not be
// deleted (it goes on with the rest).
bool DeleteTree(const char* pattern);

// Empties an open folder through handles only: each subfolder is opened by
// its name in its parent (never through a link, which is removed itself)
// and removed only while it is the folder that was emptied. True when the
// folder lists nothing afterwards. folder must have been opened for listing
// (OpenDestinationFolder, the stub's held temporary folder).
bool EmptyHeldFolder(tarn::platform::FolderHandle folder);

// True when nothing matches pattern (a folder part + "*.*": the folder is
// empty, or gone).
bool MatchesNothing(const char* pattern);

// True when an entry name stays inside the folder it is extracted to: not
// empty, not absolute, no drive letter or network prefix, and no ".."
// component, whichever separator it uses.
bool IsSafeEntryName(const char* name);

// folder + separator (when missing) + name, with every separator of name in
// the host's form.
std::string JoinEntryPath(const char* folder, const char* name);

// The folder files are being written to, held open while they go there
// (see tarn::platform::OpenFolder): opened when the folder changes, closed
// by Release or with the object.
class COpenTargetFolder {
 public:
  COpenTargetFolder() = default;
  COpenTargetFolder(const COpenTargetFolder&) = delete;
  COpenTargetFolder& operator=(const COpenTargetFolder&) = delete;
  ~COpenTargetFolder() { Release(); }

  // The open folder at path; kInvalidFolder when it is no real folder or
  // cannot be opened (asked again next time).
  tarn::platform::FolderHandle Hold(const std::string& path);
  void Release();

 private:
  std::string m_path;
  tarn::platform::FolderHandle m_handle = tarn::platform::kInvalidFolder;
};
