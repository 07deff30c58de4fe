#include "platform/system_failure.h"

#include <cerrno>

namespace tarn::platform {

SystemFailure ClassifySystemError(uint32_t code) {
  SystemFailure failure;
  failure.code = code;
  switch (code) {
    case 0:
      failure.kind = SystemFailureKind::kNone;
      break;
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case ETXTBSY:
      failure.kind = SystemFailureKind::kAccessDenied;
      break;
    case ENOSPC:
    case EDQUOT:
      failure.kind = SystemFailureKind::kDiskFull;
      break;
    case ENAMETOOLONG:
      failure.kind = SystemFailureKind::kPathTooLong;
      break;
    case EINVAL:
    case EILSEQ:
      failure.kind = SystemFailureKind::kNameRefused;
      break;
    default:
      failure.kind = SystemFailureKind::kOther;
      break;
  }
  return failure;
}

SystemFailure LastSystemFailure() { return ClassifySystemError(static_cast<uint32_t>(errno)); }

}  // namespace tarn::platform
