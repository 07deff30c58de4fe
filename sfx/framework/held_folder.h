#pragma once
// A folder this process created and keeps open until it is done with it:
// while held nobody can rename or delete it (the handle does not share
// delete access), and IsIntact() tells whether the path still names that
// very folder and no link, so that nothing is written into or deleted from
// a folder that was swapped behind our back.
#include <windows.h>

#include <string>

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

 private:
  HANDLE m_hFolder = INVALID_HANDLE_VALUE;
  std::string m_strPath;  // without the trailing backslash
  BY_HANDLE_FILE_INFORMATION m_identity = {};
};

// Outcome of creating one folder that must be new.
enum class FolderCreate { kCreated, kExists, kFailed };
// Creates the folder `path` (a trailing backslash is allowed) only if no file
// or folder of that name exists, with the access rules of every folder the
// project creates (kCreatedFolderRules); missing parent folders are created
// first.
FolderCreate CreateFolderExclusive(const std::string& path);

// The folder's access list as security-descriptor text ("" when it cannot be
// read). Tests and diagnostics read what a created folder grants.
std::string ReadFolderRules(const std::string& path);

}  // namespace sfxfw
