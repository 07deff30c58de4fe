#pragma once
// Why the host refused the last file-system call of this thread, in the
// few kinds a person can act on, with the host's own code kept for the rest.
// Read it right after the failing call: later calls may replace it.
#include <cstdint>

namespace tarn::platform {

enum class SystemFailureKind : uint32_t {
  kNone = 0,
  kAccessDenied,  // no right to it, read-only, or in use by another program
  kDiskFull,
  kPathTooLong,
  kNameRefused,   // a name the file system does not accept
  kOther,         // see the code
};

struct SystemFailure {
  SystemFailureKind kind = SystemFailureKind::kNone;
  uint32_t code = 0;  // the host's error number (Win32 error code, errno)
};

// The calling thread's last error, classified.
SystemFailure LastSystemFailure();
// The same for a given host error number.
SystemFailure ClassifySystemError(uint32_t code);

}  // namespace tarn::platform
