/*
 * Loads a file into memory in one read and replaces a file by way of a temporary one beside it.
 * Both functions report failure as a plain false, and a failed read also leaves the buffer empty.
 */
#include "image/pe/pe_file.h"

#include <string>

#include "platform/crt_file.h"
#include "platform/fs.h"

// Whole-file reads and writes through the C-runtime descriptors: no stream
// library, which would add its locale machinery to every image that links us.
namespace tarn::pe {
namespace {
// The largest int32_t, because the byte counts returned by reads and writes are compared as
// int32_t.
constexpr int64_t kMaxImageBytes = 0x7FFFFFFF;
}  // namespace

bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes) {
  bytes->clear();
  int error = 0;
  int fd = platform::CrtOpen(path, platform::CrtMode::ReadOnly, &error);
  if (fd < 0) return false;
  int64_t size = platform::CrtLength(fd);
  bool ok = size >= 0 && size <= kMaxImageBytes && platform::CrtSeek(fd, 0) == 0;
  if (ok) {
    bytes->resize(static_cast<size_t>(size));
    // A short read counts as a failure; an empty file succeeds without a read.
    ok = size == 0 ||
         platform::CrtRead(fd, bytes->data(), static_cast<uint32_t>(size)) == static_cast<int32_t>(size);
  }
  platform::CrtClose(fd);
  if (!ok) bytes->clear();
  return ok;
}

bool ReplaceWholeFile(const char* path, const std::vector<uint8_t>& bytes) {
  if (bytes.size() > static_cast<size_t>(kMaxImageBytes)) return false;
  // Same directory as the target, so the final rename stays within one file system.
  std::string temp = std::string(path) + ".tkrs~";
  int error = 0;
  int fd = platform::CrtOpen(temp.c_str(), platform::CrtMode::CreateReadWrite, &error);
  if (fd < 0) return false;
  uint32_t count = static_cast<uint32_t>(bytes.size());
  bool ok = count == 0 || platform::CrtWrite(fd, bytes.data(), count) == static_cast<int32_t>(count);
  // Close comes first in the expression so that it runs even after a failed write. Its own result
  // counts too, since a write error may surface only at close.
  ok = (platform::CrtClose(fd) == 0) && ok;
  if (!ok || !platform::ReplaceWritableWithFile(temp.c_str(), path)) {
    platform::DeleteFilePath(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace tarn::pe
