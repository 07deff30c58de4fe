#include "platform/file_handle.h"
#include "platform/transfer_loop.h"

#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host_files.h"

namespace tarn::platform {

FileHandle OpenFileHandle(const char* path, uint32_t access, FileCreation creation, uint32_t) {
  if (!path || !*path) return kInvalidFile;
  int flags = (access & FILE_ACCESS_WRITE) ? ((access & FILE_ACCESS_READ) ? O_RDWR : O_WRONLY)
                                           : O_RDONLY;
  if (creation == FileCreation::CreateAlways) flags |= O_CREAT | O_TRUNC;
  if (creation == FileCreation::OpenAlways) flags |= O_CREAT;
  // Only plain files are volume files; a directory must not "open". Not
  // waiting to open an existing FIFO or device lets the check after the
  // open stand for a look at the path before it (no effect on plain files).
  if (creation == FileCreation::OpenExisting) flags |= O_NONBLOCK;
  int fd = ::open(path, flags | O_CLOEXEC, 0644);
  if (fd < 0) return kInvalidFile;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kInvalidFile;
  }
  return static_cast<FileHandle>(fd);
}

static bool Transfer(FileHandle file, bool reading, void* buffer, const void* data,
                     uint32_t count, uint32_t* done) {
  uint32_t moved = 0;
  if (done) *done = 0;
  if (file == kInvalidFile) return false;
  int fd = static_cast<int>(file);
  int64_t n = TransferAll(count, [&](uint32_t at, uint32_t left) -> int64_t {
    ssize_t r = reading ? ::read(fd, static_cast<char*>(buffer) + at, left)
                        : ::write(fd, static_cast<const char*>(data) + at, left);
    if (r < 0) return errno == EINTR ? kTransferRetry : kTransferFailed;
    return static_cast<int64_t>(r);
  });
  moved = n < 0 ? 0 : static_cast<uint32_t>(n);
  if (done) *done = moved;
  return moved == count;
}

bool host::ReadFileHandle(FileHandle file, void* buffer, uint32_t count, uint32_t* done) {
  if (!buffer && count) return false;
  return Transfer(file, true, buffer, nullptr, count, done);
}

bool host::WriteFileHandle(FileHandle file, const void* data, uint32_t count, uint32_t* done) {
  if (!data && count) return false;
  return Transfer(file, false, nullptr, data, count, done);
}

bool host::SeekFileHandle(FileHandle file, uint64_t offset) {
  if (file == kInvalidFile) return false;
  return ::lseek(static_cast<int>(file), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

void CloseFileHandle(FileHandle file) {
  if (file != kInvalidFile) ::close(static_cast<int>(file));
}

bool IsExistingFile(const char* path) {
  // stat follows links, so a link to a regular file counts as existing.
  struct stat st {};
  return path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool SamePathText(const char* a, const char* b) { return ::strcasecmp(a, b) == 0; }

char PathSeparator() { return '/'; }
bool IsPathSeparator(char c) { return c == '/'; }

// "vol" and "vol/" joined with "a" both give "vol/a". An empty directory would give "/a", a path
// from the root, which is why directory must not be empty.
std::string JoinDirectoryAndName(const std::string& directory, const std::string& name) {
  if (!directory.empty() && IsPathSeparator(directory.back())) return directory + name;
  return directory + PathSeparator() + name;
}

}  // namespace tarn::platform
