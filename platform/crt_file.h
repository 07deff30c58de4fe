#pragma once
// C-runtime style descriptors in binary mode, as the package container uses
// them. Reads and writes loop until the whole count is moved, so a shorter
// result means end of file or a device error (or, in a test program, an
// injected fault: tests/common/fault_injection.h).
#include <cstdint>

namespace tarn::platform {

enum class CrtMode {
  ReadOnly,         // existing file, read
  ReadWrite,        // existing file, read and write
  CreateReadWrite,  // create or truncate, read and write
};

// Returns a descriptor >= 0, or -1 with *error set to a positive error number.
int CrtOpen(const char* path, CrtMode mode, int* error);

// Moves to offset from the start. 0, or a positive error number.
int CrtSeek(int fd, int64_t offset);

// Length of the file in bytes; -1 on failure.
int64_t CrtLength(int fd);

// Bytes moved (0..count), or -1 on failure. count must be below 2^31.
int32_t CrtRead(int fd, void* buffer, uint32_t count);
int32_t CrtWrite(int fd, const void* data, uint32_t count);

// 0, or -1 when the descriptor was not open.
int CrtClose(int fd);

}  // namespace tarn::platform
