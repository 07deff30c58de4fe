#include "platform/system_failure.h"

#include <windows.h>

#include "platform/system_failure_table.h"

namespace tarn::platform {
namespace {

using Kind = SystemFailureKind;
constexpr KnownSystemError kKnownErrors[] = {
    {ERROR_ACCESS_DENIED, Kind::kAccessDenied},
    {ERROR_SHARING_VIOLATION, Kind::kAccessDenied},
    {ERROR_LOCK_VIOLATION, Kind::kAccessDenied},
    {ERROR_WRITE_PROTECT, Kind::kAccessDenied},
    {ERROR_PRIVILEGE_NOT_HELD, Kind::kAccessDenied},
    {ERROR_DISK_FULL, Kind::kDiskFull},
    {ERROR_HANDLE_DISK_FULL, Kind::kDiskFull},
    {ERROR_FILENAME_EXCED_RANGE, Kind::kPathTooLong},
    {ERROR_BUFFER_OVERFLOW, Kind::kPathTooLong},
    {ERROR_INVALID_NAME, Kind::kNameRefused},
    {ERROR_BAD_PATHNAME, Kind::kNameRefused},
    {ERROR_DIRECTORY, Kind::kNameRefused},
};

}  // namespace

SystemFailure ClassifySystemError(uint32_t code) { return ClassifyByTable(code, kKnownErrors); }

SystemFailure LastSystemFailure() { return ClassifySystemError(GetLastError()); }

}  // namespace tarn::platform
