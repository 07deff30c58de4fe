#pragma once
// A folder this process created and keeps open until it is done with it:
// while held nobody can rename or delete it (the handle does not share
// delete access), and IsIntact() tells whether the path still names that
// very folder and no link, so that nothing is written into or deleted from
// a folder that was swapped behind our back.
#include <windows.h>

#include <string>

#include "platform/fs.h"

namespace sfxfw {

class CHeldFolder {
 public:
  CHeldFolder() = default;
  ~CHeldFolder();
  CHeldFolder(const CHeldFolder&) = delete;
  CHeldFolder& operator=(const CHeldFolder&) = delete;

  // Opens `path` (a trailing backslash is allowed) without following a
  // link. False, holding nothing, when it is not a real folder.
  bool Hold(const std::string& path);
  // True while held, and the path still opens (without following links) the
  // same real folder on the same volume.
  bool IsIntact() const;
  // Closes the handle; the folder may be removed afterwards.
  void Release();
  bool IsHeld() const { return m_hFolder != INVALID_HANDLE_VALUE; }
  const std::string& Path() const { return m_strPath; }
  // The held folder, for work done by name inside it (listing, deleting).
  tarn::platform::FolderHandle Handle() const {
    return IsHeld() ? reinterpret_cast<tarn::platform::FolderHandle>(m_hFolder) : tarn::platform::kInvalidFolder;
  }

 private:
  HANDLE m_hFolder = INVALID_HANDLE_VALUE;
  std::string m_strPath;  // without the trailing backslash
  BY_HANDLE_FILE_INFORMATION m_identity = {};
};

// Outcome of creating one folder that must be new.
enum class FolderCreate { kCreated, kExists, kFailed };
// Creates the folder `path` (a trailing backslash is allowed) only if no file
// or folder of that name exists, private to the user who runs the process
// (PrivateFolderRules); missing parent folders are created first, with what
// their own parents pass on.
FolderCreate CreateFolderExclusive(const std::string& path);

// The access rules of a folder private to the process's user: full access
// for that user (the SID from the process token), the local system account
// and Administrators, passed on to everything inside, and nothing inherited
// from the parent. Empty when the token cannot be read.
std::string PrivateFolderRules();

// The folder's access list as security-descriptor text ("" when it cannot be
// read). Tests and diagnostics read what a created folder grants.
std::string ReadFolderRules(const std::string& path);

}  // namespace sfxfw
