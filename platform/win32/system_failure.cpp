#include "platform/system_failure.h"

#include <windows.h>

namespace tarn::platform {

SystemFailure ClassifySystemError(uint32_t code) {
  SystemFailure failure;
  failure.code = code;
  switch (code) {
    case ERROR_SUCCESS:
      failure.kind = SystemFailureKind::kNone;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
      failure.kind = SystemFailureKind::kAccessDenied;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      failure.kind = SystemFailureKind::kDiskFull;
      break;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      failure.kind = SystemFailureKind::kPathTooLong;
      break;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      failure.kind = SystemFailureKind::kNameRefused;
      break;
    default:
      failure.kind = SystemFailureKind::kOther;
      break;
  }
  return failure;
}

SystemFailure LastSystemFailure() { return ClassifySystemError(GetLastError()); }

}  // namespace tarn::platform
