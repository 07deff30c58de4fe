// The package half of CreateBasic: the stub image from the application's
// resources, its version resource, then the container and payload entry.
#include "archive/media/archive_media.h"
#include "archive/result_codes.h"
#include "platform/crt_file.h"
#include "platform/fs.h"
#include "platform/resources.h"

namespace {
constexpr size_t kStubWritePiece = 0x4000;
}  // namespace

int CArchiveMedia::ExtractStubResource(const char* path) {
  return ExtractStubResource(path, STUB_RESOURCE_ID);
}

int CArchiveMedia::ExtractStubResource(const char* path, unsigned resourceId) {
  const uint8_t* bytes = nullptr;
  size_t length = 0;
  if (!path ||
      !tarn::platform::FindApplicationResource(tarn::platform::kResourceTypeRcData, resourceId, &bytes, &length))
    return TARN_ERR_STUB_RESOURCE;
  tarn::platform::DeleteFilePath(path);
  int error = 0;
  int fd = tarn::platform::CrtOpen(path, tarn::platform::CrtMode::CreateReadWrite, &error);
  if (fd < 0) return TARN_ERR_STUB_RESOURCE;
  for (size_t done = 0; done < length;) {
    uint32_t piece = static_cast<uint32_t>(length - done < kStubWritePiece ? length - done : kStubWritePiece);
    if (tarn::platform::CrtWrite(fd, bytes + done, piece) != static_cast<int32_t>(piece)) {
      tarn::platform::CrtClose(fd);
      return TARN_ERR_STUB_RESOURCE;
    }
    done += piece;
  }
  return tarn::platform::CrtClose(fd) == 0 ? TARN_OK : TARN_ERR_STUB_RESOURCE;
}

// Steps still to come with the image builder: replace the stub's version
// resource from m_versionInfo and append the container (WriteRDAHeader),
// then AttachNewPayload. Until then packages cannot be created here.
int CArchiveMedia::CreatePackageStorage(const char*, ARCHIVE_HEADER*, unsigned) {
  return TARN_ERR_SETUP;
}
