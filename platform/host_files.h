#pragma once
// The host's own transfers under the file wrappers of crt_file.h and
// file_handle.h, with the same contracts. platform/file_transfers.cpp hands
// the public wrappers straight to these; a test build may link its own
// wrappers in that unit's place (to make a transfer fail or come up short)
// without any check in the product's code.
#include <cstdint>

#include "platform/file_handle.h"

namespace tarn::platform::host {

int CrtSeek(int fd, int64_t offset);
int32_t CrtRead(int fd, void* buffer, uint32_t count);
int32_t CrtWrite(int fd, const void* data, uint32_t count);

bool ReadFileHandle(FileHandle file, void* buffer, uint32_t count, uint32_t* done);
bool WriteFileHandle(FileHandle file, const void* data, uint32_t count, uint32_t* done);
bool SeekFileHandle(FileHandle file, uint64_t offset);

}  // namespace tarn::platform::host
