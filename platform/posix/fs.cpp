#include "platform/fs.h"
#include "platform/file_time.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace tarn::platform {
namespace {

uint64_t ToFileTime(const struct timespec& ts) {
  return UnixTimeToFileTime(UnixTime{static_cast<int64_t>(ts.tv_sec), static_cast<int32_t>(ts.tv_nsec)});
}

struct timespec FromFileTime(uint64_t ft) {
  const UnixTime t = FileTimeToUnixTime(ft);
  struct timespec ts {};
  ts.tv_sec = static_cast<time_t>(t.seconds);
  ts.tv_nsec = t.nanoseconds;
  return ts;
}

}  // namespace

CreateFolderResult CreateFolder(const char* path, const char* /*sddl*/) {
  if (!path || !*path) return CreateFolderResult::Failed;
  // The process's umask narrows these permissions.
  if (::mkdir(path, 0777) == 0) return CreateFolderResult::Created;
  // EEXIST says only that the name is taken, possibly by a file or a link, so AlreadyExists does
  // not prove that a folder is there.
  if (errno == EEXIST) return CreateFolderResult::AlreadyExists;
  return CreateFolderResult::Failed;
}

bool RemoveFolder(const char* path) {
  if (!path) return false;
  struct stat st {};
  if (::lstat(path, &st) != 0) return false;
  // rmdir refuses a link, so the link itself is unlinked and its target stays.
  if (S_ISLNK(st.st_mode)) return ::unlink(path) == 0;
  return ::rmdir(path) == 0;
}

bool DeleteFilePath(const char* path) {
  if (!path) return false;
  struct stat st {};
  // lstat judges the path itself, so a link is not mistaken for the folder it may point to.
  if (::lstat(path, &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(path) == 0;
}

namespace {
uint32_t AttributesOf(const struct stat& st) {
  uint32_t attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= FS_ATTRIBUTE_DIRECTORY;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= FS_ATTRIBUTE_READONLY;
  return attributes ? attributes : FS_ATTRIBUTE_NORMAL;
}

// Times as GetHandleTimes gives them.
void FactsOf(const struct stat& st, HandleFacts& facts) {
  facts.attributes = AttributesOf(st);
  facts.times.creation = ToFileTime(st.st_mtim);
  facts.times.lastAccess = ToFileTime(st.st_atim);
  facts.times.lastWrite = ToFileTime(st.st_mtim);
  facts.size = static_cast<uint64_t>(st.st_size);
}
}  // namespace

uint32_t GetPathAttributes(const char* path) {
  struct stat st {};
  if (!path || ::stat(path, &st) != 0) return FS_INVALID_ATTRIBUTES;
  return AttributesOf(st);
}

bool SetPathAttributes(const char* path, uint32_t attributes) {
  struct stat st {};
  if (!path || ::stat(path, &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  if (attributes & FS_ATTRIBUTE_READONLY) {
    // Setting read-only removes all three write bits, but clearing it gives back only the owner's:
    // 0664 becomes 0444 and then 0644, so a round trip can lose group write permission.
    mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
  } else {
    mode |= S_IWUSR;
  }
  // With nothing to change chmod is skipped, so the call succeeds even for a caller who may not
  // change the mode.
  if (mode == (st.st_mode & 07777)) return true;
  return ::chmod(path, mode) == 0;
}

bool IsLink(const char* path) {
  struct stat st {};
  return path && ::lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

PathKind GetPathKind(const char* path) {
  struct stat st {};
  // Any lstat failure lands here, so Missing can also mean that a folder on the way denied access.
  if (!path || ::lstat(path, &st) != 0) return PathKind::Missing;
  if (S_ISLNK(st.st_mode)) return PathKind::Link;
  if (S_ISDIR(st.st_mode)) return PathKind::Folder;
  if (S_ISREG(st.st_mode)) return PathKind::File;
  return PathKind::Special;
}

FileHandle CreateNewFile(const char* path, uint32_t attributes) {
  if (!path || !*path) return kInvalidFile;
  // The mode applies to later openers only: this descriptor writes anyway.
  const mode_t mode = (attributes & FS_ATTRIBUTE_READONLY) ? 0444 : 0666;
  // O_EXCL makes the existence check and the creation one step, so no other process can put a file
  // at path in between.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  return fd < 0 ? kInvalidFile : static_cast<FileHandle>(fd);
}

// The handle is closed whether or not the move succeeds, so the caller must not use or close it
// again.
bool CommitNewFile(FileHandle file, const char* temporary, const char* final) {
  CloseFileHandle(file);
  return ReplaceWithFile(temporary, final);
}

FolderHandle OpenFolder(const char* path) {
  if (!path || !*path) return kInvalidFolder;
  // O_NOFOLLOW guards only the last component of path; links in the folders before it are still
  // followed.
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return fd < 0 ? kInvalidFolder : static_cast<FolderHandle>(fd);
}

void CloseFolder(FolderHandle folder) {
  if (folder != kInvalidFolder) ::close(static_cast<int>(folder));
}

FileHandle CreateNewFileIn(FolderHandle folder, const char* name, uint32_t attributes) {
  // A slash would let the name reach into another folder, so only a plain name is accepted.
  if (folder == kInvalidFolder || !name || !*name || std::strchr(name, '/')) return kInvalidFile;
  const mode_t mode = (attributes & FS_ATTRIBUTE_READONLY) ? 0444 : 0666;
  const int fd = ::openat(static_cast<int>(folder), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  return fd < 0 ? kInvalidFile : static_cast<FileHandle>(fd);
}

namespace {

bool IsOneName(const char* name) {
  return name && *name && std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0 &&
         std::strcmp(name, "..") != 0;
}

}  // namespace

bool GetFolderIdentity(FolderHandle folder, FolderIdentity& identity) {
  struct stat st {};
  if (folder == kInvalidFolder || ::fstat(static_cast<int>(folder), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  identity.volume = static_cast<uint64_t>(st.st_dev);
  identity.index = static_cast<uint64_t>(st.st_ino);
  return true;
}

FolderHandle OpenDestinationFolder(const char* path) {
  if (!path || !*path) return kInvalidFolder;
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? kInvalidFolder : static_cast<FolderHandle>(fd);
}

PathKind GetPathKindIn(FolderHandle folder, const char* name) {
  struct stat st {};
  if (folder == kInvalidFolder || !IsOneName(name) ||
      ::fstatat(static_cast<int>(folder), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
    return PathKind::Missing;
  if (S_ISLNK(st.st_mode)) return PathKind::Link;
  if (S_ISDIR(st.st_mode)) return PathKind::Folder;
  if (S_ISREG(st.st_mode)) return PathKind::File;
  return PathKind::Special;
}

FolderHandle OpenFolderIn(FolderHandle folder, const char* name) {
  if (folder == kInvalidFolder || !IsOneName(name)) return kInvalidFolder;
  const int fd = ::openat(static_cast<int>(folder), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return fd < 0 ? kInvalidFolder : static_cast<FolderHandle>(fd);
}

CreateFolderResult CreateFolderIn(FolderHandle folder, const char* name, FolderHandle& made) {
  made = kInvalidFolder;
  if (folder == kInvalidFolder || !IsOneName(name)) return CreateFolderResult::Failed;
  if (::mkdirat(static_cast<int>(folder), name, 0777) != 0)
    return errno == EEXIST ? CreateFolderResult::AlreadyExists : CreateFolderResult::Failed;
  made = OpenFolderIn(folder, name);
  return made == kInvalidFolder ? CreateFolderResult::Failed : CreateFolderResult::Created;
}

bool FolderIsAt(FolderHandle folder, const char* name, const FolderIdentity& expected) {
  struct stat st {};
  return folder != kInvalidFolder && IsOneName(name) &&
         ::fstatat(static_cast<int>(folder), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
         static_cast<uint64_t>(st.st_dev) == expected.volume && static_cast<uint64_t>(st.st_ino) == expected.index;
}

bool FolderIsAtPath(FolderHandle folder, const char* relative, const FolderIdentity& expected) {
  struct stat st {};
  return folder != kInvalidFolder && relative && *relative &&
         ::fstatat(static_cast<int>(folder), relative, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
         static_cast<uint64_t>(st.st_dev) == expected.volume && static_cast<uint64_t>(st.st_ino) == expected.index;
}

bool DeleteFileIn(FolderHandle folder, const char* name) {
  // unlinkat removes a link itself and refuses a folder without AT_REMOVEDIR.
  return folder != kInvalidFolder && IsOneName(name) && ::unlinkat(static_cast<int>(folder), name, 0) == 0;
}

bool RemoveFolderIn(FolderHandle folder, const char* name, const FolderIdentity& expected) {
  if (!FolderIsAt(folder, name, expected)) return false;
  // rmdir never follows a link and takes only an empty folder.
  return ::unlinkat(static_cast<int>(folder), name, AT_REMOVEDIR) == 0;
}

// The kind readdir reports where the file system fills it in, so that a
// listing costs no stat call per entry; asked of the folder otherwise.
static PathKind KindOfListed(FolderHandle folder, const struct dirent& e) {
  switch (e.d_type) {
    case DT_LNK: return PathKind::Link;
    case DT_DIR: return PathKind::Folder;
    case DT_REG: return PathKind::File;
    case DT_UNKNOWN: return GetPathKindIn(folder, e.d_name);
    default: return PathKind::Special;
  }
}

bool ListFolder(FolderHandle folder, std::vector<FolderEntry>& out) {
  out.clear();
  if (folder == kInvalidFolder) return false;
  // fdopendir takes the descriptor over: list through a copy of it.
  const int copy = ::openat(static_cast<int>(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return false;
  DIR* dir = ::fdopendir(copy);
  if (!dir) {
    ::close(copy);
    return false;
  }
  while (struct dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    const PathKind kind = KindOfListed(folder, *e);
    if (kind == PathKind::Missing) continue;
    out.push_back({e->d_name, kind == PathKind::Link     ? EntryKind::Link
                              : kind == PathKind::Folder ? EntryKind::Folder
                                                         : EntryKind::File});
  }
  ::closedir(dir);
  return true;
}

bool CommitNewFileIn(FileHandle file, FolderHandle from, const char* temporaryName, FolderHandle to,
                     const char* name) {
  // Closed before the arguments are checked, so the handle is used up even when the call then
  // returns false.
  CloseFileHandle(file);
  if (from == kInvalidFolder || to == kInvalidFolder || !temporaryName || !name || !*name || std::strchr(name, '/'))
    return false;
  // Each name is looked up from its own descriptor, so the move still works if a folder's path has
  // changed since it was opened.
  return ::renameat(static_cast<int>(from), temporaryName, static_cast<int>(to), name) == 0;
}

bool ReplaceWithFile(const char* from, const char* to) {
  // rename swaps the name in one step, so others see the old file or the new one. It needs write
  // permission on the folders, not on the file being replaced, and fails when the two are on
  // different file systems.
  return from && to && ::rename(from, to) == 0;
}

bool ReplaceWritableWithFile(const char* from, const char* to) { return ReplaceWithFile(from, to); }

bool AddFileName(const char* existing, const char* link) { return existing && link && ::link(existing, link) == 0; }

bool FindMatching(const char* pattern, std::vector<FolderEntry>& out) {
  out.clear();
  if (!pattern) return false;
  std::string text(pattern);
  const size_t slash = text.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  if (name == "*.*") name = "*";
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return false;
  while (struct dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    // With no flags set, * also matches names that begin with a dot.
    if (::fnmatch(name.c_str(), e->d_name, 0) != 0) continue;
    const std::string full = folder + e->d_name;
    struct stat st {};
    // An entry deleted since readdir returned it is skipped and does not fail the listing.
    if (::lstat(full.c_str(), &st) != 0) continue;
    EntryKind kind = S_ISLNK(st.st_mode) ? EntryKind::Link : S_ISDIR(st.st_mode) ? EntryKind::Folder : EntryKind::File;
    out.push_back({e->d_name, kind});
  }
  ::closedir(dir);
  return true;
}

bool GetHandleTimes(FileHandle file, FileTimes& times) {
  struct stat st {};
  if (file == kInvalidFile || ::fstat(static_cast<int>(file), &st) != 0) return false;
  // POSIX keeps no creation time; the last change of contents stands in.
  times.creation = ToFileTime(st.st_mtim);
  times.lastAccess = ToFileTime(st.st_atim);
  times.lastWrite = ToFileTime(st.st_mtim);
  return true;
}

bool SetHandleTimes(FileHandle file, const FileTimes& times) {
  if (file == kInvalidFile) return false;
  struct timespec ts[2];
  // futimens takes the access time first and the write time second.
  ts[0] = FromFileTime(times.lastAccess);
  ts[1] = FromFileTime(times.lastWrite);
  // A zero time in the record means "not recorded": leave that one alone.
  if (times.lastAccess == 0) ts[0].tv_nsec = UTIME_OMIT;
  if (times.lastWrite == 0) ts[1].tv_nsec = UTIME_OMIT;
  return ::futimens(static_cast<int>(file), ts) == 0;
}

bool GetHandleFacts(FileHandle file, HandleFacts& facts) {
  struct stat st {};
  if (file == kInvalidFile || ::fstat(static_cast<int>(file), &st) != 0) return false;
  FactsOf(st, facts);
  return true;
}

// The look that refuses what is no plain file gives the facts too. Not
// waiting to open a FIFO or device lets that look follow the open.
FileHandle OpenFileForReading(const char* path, HandleFacts& facts) {
  if (!path || !*path) return kInvalidFile;
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return kInvalidFile;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kInvalidFile;
  }
  FactsOf(st, facts);
  return static_cast<FileHandle>(fd);
}

bool GetHandleSize(FileHandle file, uint64_t& size) {
  struct stat st {};
  if (file == kInvalidFile || ::fstat(static_cast<int>(file), &st) != 0) return false;
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

uint64_t CurrentFileTime() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return ToFileTime(ts);
}

}  // namespace tarn::platform

#include <strings.h>

namespace tarn::platform {
// Compares characters, not path components: "/data" is also a prefix of "/database", so a caller
// testing for a folder must include the separator. An empty prefix matches every path.
bool PathStartsWith(const char* path, const char* prefix) {
  if (!path || !prefix) return false;
  const size_t n = std::strlen(prefix);
  return std::strlen(path) >= n && ::strncasecmp(path, prefix, n) == 0;
}
}  // namespace tarn::platform

#include <cstdio>
#include <cstdlib>

namespace tarn::platform {
std::string ResolvedPath(const char* path) {
  if (!path) return {};
  // Given a null buffer, realpath allocates the result, which must be copied before it is freed.
  char* resolved = ::realpath(path, nullptr);
  if (!resolved) return {};
  std::string text(resolved);
  std::free(resolved);
  return text;
}
}  // namespace tarn::platform
