#pragma once
// Folders, attributes, times and deletion: what the file packager and the
// file-system helpers need beyond reading and writing file contents.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_handle.h"

namespace tarn::platform {

// Attribute bits as the archive stores them (the Windows file attribute
// values; POSIX hosts map the read-only bit to the write permission).
constexpr uint32_t FS_ATTRIBUTE_READONLY = 0x0001;
constexpr uint32_t FS_ATTRIBUTE_HIDDEN = 0x0002;
constexpr uint32_t FS_ATTRIBUTE_SYSTEM = 0x0004;
constexpr uint32_t FS_ATTRIBUTE_DIRECTORY = 0x0010;
constexpr uint32_t FS_ATTRIBUTE_ARCHIVE = 0x0020;
constexpr uint32_t FS_ATTRIBUTE_NORMAL = 0x0080;
constexpr uint32_t FS_ATTRIBUTE_REPARSE_POINT = 0x0400;
constexpr uint32_t FS_INVALID_ATTRIBUTES = 0xFFFFFFFFu;

// A file time: 100-nanosecond units since 1601-01-01 UTC.
struct FileTimes {
  uint64_t creation = 0;
  uint64_t lastAccess = 0;
  uint64_t lastWrite = 0;
};

enum class CreateFolderResult { Created, AlreadyExists, Failed };

// Creates one folder (its parent must exist). sddl, when given, is the
// access rule set in the Windows descriptor language; hosts without such
// rules ignore it and use their default permissions.
CreateFolderResult CreateFolder(const char* path, const char* sddl);
bool RemoveFolder(const char* path);   // empty folders only; a link to a folder: the link
bool DeleteFilePath(const char* path); // a file or a link to one; never a folder

// FS_INVALID_ATTRIBUTES when the path cannot be examined. Links are
// followed (as the system's attribute query does); see IsLink.
uint32_t GetPathAttributes(const char* path);
bool SetPathAttributes(const char* path, uint32_t attributes);

// True when path itself is a symbolic link, a junction or another
// redirection (it is not followed).
bool IsLink(const char* path);

// What path itself is, a link not followed. Special: a FIFO, a device or a
// socket, which extraction must never open.
enum class PathKind { Missing, File, Folder, Link, Special };
PathKind GetPathKind(const char* path);

// Creates a file for writing that did not exist: fails when anything is at
// path, a link included (never followed). The file gets its attributes
// (read-only, hidden, system, archive) at creation; the handle may write
// even when read-only is among them.
FileHandle CreateNewFile(const char* path, uint32_t attributes);

// Closes a file made by CreateNewFile at temporary and moves it to final
// as ReplaceWithFile does (on Windows by its open handle: no second open of
// the path). False when the move failed; the file then stays at temporary.
bool CommitNewFile(FileHandle file, const char* temporary, const char* final);

enum class EntryKind { File, Folder, Link };
struct FolderEntry {
  std::string name;   // no folder part
  EntryKind kind;     // a link counts as Link whatever it points to
};

// A folder held open: files are made and renamed in it by their names
// alone, so the system looks up one name rather than every folder of a
// path, and a link put in place of the folder later is never followed.
using FolderHandle = intptr_t;
constexpr FolderHandle kInvalidFolder = -1;

// Opens a real folder: a link (symbolic link, junction) or a file at path
// gives kInvalidFolder, as does a folder that cannot be opened.
FolderHandle OpenFolder(const char* path);
void CloseFolder(FolderHandle folder);

// Folders found and made relative to an open folder, links never followed:
// a run walks its destination through these, so a folder swapped for a link
// after it was checked is never walked through, and clean-up deletes only in
// the folders it holds.

// Which object a folder handle holds (device/volume and file number).
struct FolderIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FolderIdentity& o) const { return volume == o.volume && index == o.index; }
  bool operator!=(const FolderIdentity& o) const { return !(*this == o); }
};
bool GetFolderIdentity(FolderHandle folder, FolderIdentity& identity);

// Opens the destination a user chose (links in its path followed: the
// choice is theirs). On Windows the folder is held without delete sharing,
// so nobody renames or removes it while the run holds it.
FolderHandle OpenDestinationFolder(const char* path);

// What name (one component) is in folder, a link not followed.
PathKind GetPathKindIn(FolderHandle folder, const char* name);

// Opens name in folder as a real folder (held as OpenDestinationFolder
// does); kInvalidFolder for a link, a file, or nothing there.
FolderHandle OpenFolderIn(FolderHandle folder, const char* name);

// Creates name in folder (its access rules passed on by folder, none of its
// own) and opens it into made. AlreadyExists leaves made invalid.
CreateFolderResult CreateFolderIn(FolderHandle folder, const char* name, FolderHandle& made);

// True when name in folder is, right now, the real folder of that identity
// (not a link, not another folder put there since).
bool FolderIsAt(FolderHandle folder, const char* name, const FolderIdentity& expected);

// True when relative (a path below folder, host separators, no trailing
// one; links on the way followed, a link at its end not) leads, right now,
// to the real folder of that identity.
bool FolderIsAtPath(FolderHandle folder, const char* relative, const FolderIdentity& expected);

// How many folders of one run are kept open at once. Windows holds every
// one (the hold is what stops a rename); POSIX descriptors are few (1,024 a
// process is common, and tarnpack runs several jobs), so there a folder let
// go is opened again by its name in its parent and its identity compared.
#ifdef _WIN32
constexpr size_t kHeldFolderBudget = static_cast<size_t>(-1);
#else
constexpr size_t kHeldFolderBudget = 48;
#endif

// Deletes the file or link name in folder (read-only files too); never a
// folder, never what a link points to.
bool DeleteFileIn(FolderHandle folder, const char* name);

// Removes the empty folder name in folder, only when it is still the object
// expected (a link, or another folder put there since, stays).
bool RemoveFolderIn(FolderHandle folder, const char* name, const FolderIdentity& expected);

// Lists an open folder ("." and ".." left out); false when it cannot be read.
bool ListFolder(FolderHandle folder, std::vector<FolderEntry>& out);

// CreateNewFile for name (no folder part) in folder.
FileHandle CreateNewFileIn(FolderHandle folder, const char* name, uint32_t attributes);

// Closes a file made by CreateNewFileIn(from, temporaryName) and moves it to
// name in folder to, replacing a file or link there. False when the move
// was not made (a read-only file in the way, or a name the host's path
// rules would change: ReplaceWithFile with the full paths handles those);
// the file then stays where it was made.
bool CommitNewFileIn(FileHandle file, FolderHandle from, const char* temporaryName, FolderHandle to,
                     const char* name);

// Renames from to to in the same folder (or another on the same volume); a
// file or link already at to is replaced, never opened or written through
// (a read-only file too). Fails for a folder at to.
bool ReplaceWithFile(const char* from, const char* to);

// ReplaceWithFile that leaves a read-only file at to alone: fails instead.
bool ReplaceWritableWithFile(const char* from, const char* to);

// Gives the file at existing a second name, link (a hard link: the same
// file, not a copy), which must not exist yet. False where the volume or
// the host has no such links.
bool AddFileName(const char* existing, const char* link);

// Lists what a search pattern matches: a folder part (may be empty) and a
// name pattern with * and ? ("*.*" matches every name, as on Windows).
// "." and ".." are left out. False when the folder cannot be read.
bool FindMatching(const char* pattern, std::vector<FolderEntry>& out);

// Times and size by open handle.
bool GetHandleTimes(FileHandle file, FileTimes& times);
bool SetHandleTimes(FileHandle file, const FileTimes& times);
bool GetHandleSize(FileHandle file, uint64_t& size);

// An open file's attributes (as GetPathAttributes gives them), times and
// size from one query of the system.
struct HandleFacts {
  uint32_t attributes = FS_INVALID_ATTRIBUTES;
  FileTimes times;
  uint64_t size = 0;
};
bool GetHandleFacts(FileHandle file, HandleFacts& facts);
// Opens an existing plain file for reading (others may read it too) and
// gives its facts from the check that it is one; kInvalidFile otherwise.
FileHandle OpenFileForReading(const char* path, HandleFacts& facts);

// The current time as a file time.
uint64_t CurrentFileTime();

}  // namespace tarn::platform

namespace tarn::platform {
// True when path begins with prefix, compared as the host compares file
// names (case ignored; multibyte-aware on Windows).
bool PathStartsWith(const char* path, const char* prefix);
}  // namespace tarn::platform

namespace tarn::platform {
// The absolute path of an existing file or folder with links resolved, so
// that two spellings of one place compare equal; empty when it cannot be
// resolved (missing, dangling link, no access).
std::string ResolvedPath(const char* path);
}  // namespace tarn::platform
