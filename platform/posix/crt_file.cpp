#include "platform/crt_file.h"
#include "platform/transfer_loop.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host_files.h"

namespace tarn::platform {

int CrtOpen(const char* path, CrtMode mode, int* error) {
  int flags = O_RDONLY;
  if (mode == CrtMode::ReadWrite) flags = O_RDWR;
  if (mode == CrtMode::CreateReadWrite) flags = O_RDWR | O_CREAT | O_TRUNC;
  int fd = path ? ::open(path, flags | O_CLOEXEC, 0644) : -1;
  // errno means something only if open was called, so a null path reports EINVAL instead.
  if (fd < 0 && error) *error = path ? (errno > 0 ? errno : EIO) : EINVAL;
  return fd;
}

int host::CrtSeek(int fd, int64_t offset) {
  if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) return errno > 0 ? errno : EIO;
  return 0;
}

int64_t CrtLength(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int32_t host::CrtRead(int fd, void* buffer, uint32_t count) {
  if (count > 0x7FFFFFFFu) return -1;
  char* p = static_cast<char*>(buffer);
  // count is below 2^31 (checked above), so the result fits.
  return static_cast<int32_t>(TransferAll(count, [&](uint32_t done, uint32_t left) -> int64_t {
    ssize_t n = ::read(fd, p + done, left);
    if (n < 0) return errno == EINTR ? kTransferRetry : kTransferFailed;
    return static_cast<int64_t>(n);
  }));
}

int32_t host::CrtWrite(int fd, const void* data, uint32_t count) {
  if (count > 0x7FFFFFFFu) return -1;
  const char* p = static_cast<const char*>(data);
  // count is below 2^31 (checked above), so the result fits.
  return static_cast<int32_t>(TransferAll(count, [&](uint32_t done, uint32_t left) -> int64_t {
    ssize_t n = ::write(fd, p + done, left);
    if (n < 0) return errno == EINTR ? kTransferRetry : kTransferFailed;
    return static_cast<int64_t>(n);
  }));
}

int CrtClose(int fd) { return fd >= 0 && ::close(fd) == 0 ? 0 : -1; }

}  // namespace tarn::platform
