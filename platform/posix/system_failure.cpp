#include "platform/system_failure.h"

#include <cerrno>

#include "platform/system_failure_table.h"

namespace tarn::platform {
namespace {

using Kind = SystemFailureKind;
constexpr KnownSystemError kKnownErrors[] = {
    {EACCES, Kind::kAccessDenied},    {EPERM, Kind::kAccessDenied},   {EROFS, Kind::kAccessDenied},
    {EBUSY, Kind::kAccessDenied},     {ETXTBSY, Kind::kAccessDenied}, {ENOSPC, Kind::kDiskFull},
    {EDQUOT, Kind::kDiskFull},        {ENAMETOOLONG, Kind::kPathTooLong},
    {EINVAL, Kind::kNameRefused},     {EILSEQ, Kind::kNameRefused},
};

}  // namespace

SystemFailure ClassifySystemError(uint32_t code) { return ClassifyByTable(code, kKnownErrors); }

SystemFailure LastSystemFailure() { return ClassifySystemError(static_cast<uint32_t>(errno)); }

}  // namespace tarn::platform
