// The public file transfers, handed to the host's. This unit holds nothing
// else: a test build links its own definitions of exactly these functions
// in its place (tests/common/fault_injection.cpp), so the linker never takes
// this one from the library there, and a name added here would clash.
#include "platform/crt_file.h"
#include "platform/file_handle.h"
#include "platform/host_files.h"

namespace tarn::platform {

int CrtSeek(int fd, int64_t offset) { return host::CrtSeek(fd, offset); }

int32_t CrtRead(int fd, void* buffer, uint32_t count) { return host::CrtRead(fd, buffer, count); }

int32_t CrtWrite(int fd, const void* data, uint32_t count) { return host::CrtWrite(fd, data, count); }

bool ReadFileHandle(FileHandle file, void* buffer, uint32_t count, uint32_t* done) {
  return host::ReadFileHandle(file, buffer, count, done);
}

bool WriteFileHandle(FileHandle file, const void* data, uint32_t count, uint32_t* done) {
  return host::WriteFileHandle(file, data, count, done);
}

bool SeekFileHandle(FileHandle file, uint64_t offset) { return host::SeekFileHandle(file, offset); }

}  // namespace tarn::platform
