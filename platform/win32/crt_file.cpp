#include "platform/crt_file.h"
#include "platform/transfer_loop.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <sys/stat.h>

#include "platform/host_files.h"
#include "platform/win32/host_text_internal.h"

namespace tarn::platform {

int CrtOpen(const char* path, CrtMode mode, int* error) {
  int flags = _O_RDONLY;
  if (mode == CrtMode::ReadWrite) flags = _O_RDWR;
  // Empties an existing file, whereas ReadWrite needs the file to be there already.
  if (mode == CrtMode::CreateReadWrite) flags = _O_RDWR | _O_CREAT | _O_TRUNC;
  // Binary mode stops line-end translation, which would change byte counts and offsets;
  // _O_NOINHERIT keeps child processes from inheriting the descriptor.
  int fd = path ? ::_wopen(WidePath(path), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE) : -1;
  // Written only on failure and then positive: EINVAL for a null path, EIO when errno holds
  // nothing usable.
  if (fd < 0 && error) *error = path ? (errno > 0 ? errno : EIO) : EINVAL;
  return fd;
}

int host::CrtSeek(int fd, int64_t offset) {
  if (::_lseeki64(fd, offset, SEEK_SET) < 0) return errno > 0 ? errno : EIO;
  return 0;
}

int64_t CrtLength(int fd) { return ::_filelengthi64(fd); }

int32_t host::CrtRead(int fd, void* buffer, uint32_t count) {
  if (count > 0x7FFFFFFFu) return -1;
  char* p = static_cast<char*>(buffer);
  // count is below 2^31 (checked above), so the result fits.
  return static_cast<int32_t>(TransferAll(count, [&](uint32_t done, uint32_t left) -> int64_t {
    int n = ::_read(fd, p + done, left);
    return n < 0 ? kTransferFailed : n;
  }));
}

int32_t host::CrtWrite(int fd, const void* data, uint32_t count) {
  if (count > 0x7FFFFFFFu) return -1;
  const char* p = static_cast<const char*>(data);
  // count is below 2^31 (checked above), so the result fits.
  return static_cast<int32_t>(TransferAll(count, [&](uint32_t done, uint32_t left) -> int64_t {
    int n = ::_write(fd, p + done, left);
    return n < 0 ? kTransferFailed : n;
  }));
}

// A negative descriptor gives -1 without reaching _close.
int CrtClose(int fd) { return fd >= 0 && ::_close(fd) == 0 ? 0 : -1; }

}  // namespace tarn::platform
