// The package half of CreateBasic: the stub image from the application's
// resources, its version resource, then the container and payload entry.
#include <cstring>
#include <string>
#include <utility>

#include "archive/format/result_codes.h"
#include "archive/media/archive_media.h"
#include "image/version_resource.h"
#include "platform/ansi_text.h"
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
  if (!path) return Fail(TARN_ERR_STUB_RESOURCE, nullptr, "no package path given");
  if (!tarn::platform::FindApplicationResource(tarn::platform::kResourceTypeRcData, resourceId, &bytes, &length))
    return Fail(tarn::Status::Failure(TARN_ERR_STUB_RESOURCE, nullptr,
                       "this program carries no stub image (resource " + std::to_string(resourceId) + ")"));
  tarn::platform::DeleteFilePath(path);
  int error = 0;
  int fd = tarn::platform::CrtOpen(path, tarn::platform::CrtMode::CreateReadWrite, &error);
  if (fd < 0) return Fail(TARN_ERR_STUB_RESOURCE, path, "cannot create the package file");
  for (size_t done = 0; done < length;) {
    uint32_t piece = static_cast<uint32_t>(length - done < kStubWritePiece ? length - done : kStubWritePiece);
    if (tarn::platform::CrtWrite(fd, bytes + done, piece) != static_cast<int32_t>(piece)) {
      tarn::platform::CrtClose(fd);
      return Fail(TARN_ERR_STUB_RESOURCE, path, "cannot write the stub image (disk full?)");
    }
    done += piece;
  }
  if (tarn::platform::CrtClose(fd) != 0)
    return Fail(TARN_ERR_STUB_RESOURCE, path, "cannot write the stub image (disk full?)");
  return TARN_OK;
}

namespace {

// The pairs must be what the record promises: at most 32, each name and
// value NUL-terminated inside its field. Anything else is refused rather
// than read past its field or cut short.
bool VersionInfoIsSound(const EXE_VERSION_INFO& info) {
  if (info.dwCount > EXE_VERSION_MAX_PAIRS) return false;
  for (uint32_t i = 0; i < info.dwCount; ++i) {
    const EXE_VERSION_PAIR& pair = info.aPairs[i];
    if (std::memchr(pair.szName, 0, sizeof(pair.szName)) == nullptr) return false;
    if (std::memchr(pair.szValue, 0, sizeof(pair.szValue)) == nullptr) return false;
  }
  return true;
}

// Stub written, its version strings and package options replaced, a
// container appended: in this order, since a resource update rewrites the
// whole image file. The failure says the version writer's reason.
tarn::Status PrepareImage(const char* path, const EXE_VERSION_INFO& info) {
  if (!VersionInfoIsSound(info))
    return tarn::Status::Failure(TARN_ERR_SETUP, nullptr,
                                 "the version strings are not NUL-terminated pairs (at most 32)");
  tarn::image::CVersionResource version;
  tarn::Status loaded = version.LoadFromModule(path);
  // The version model's words name the image already.
  if (!loaded.IsOk()) return tarn::Status::Failure(TARN_ERR_SETUP, loaded.Message());
  version.ClearStrings();
  for (uint32_t i = 0; i < info.dwCount; ++i) {
    const EXE_VERSION_PAIR& pair = info.aPairs[i];
    if (pair.szName[0] == '\0') continue;
    std::u16string name = tarn::platform::AnsiToUtf16(pair.szName);
    std::u16string value = tarn::platform::AnsiToUtf16(pair.szValue);
    version.SetString(name.c_str(), value.c_str());
  }
  tarn::Status written = version.WriteToImage(path);
  if (!written.IsOk()) return tarn::Status::Failure(TARN_ERR_SETUP, written.Message());
  return tarn::Status::Ok();
}

}  // namespace

int CArchiveMedia::CreatePackageStorage(const char* path, ARCHIVE_HEADER* header, unsigned resourceId) {
  // An existing (even read-only) file at path is replaced.
  tarn::platform::SetPathAttributes(path, tarn::platform::FS_ATTRIBUTE_NORMAL);
  tarn::platform::DeleteFilePath(path);
  int result = ExtractStubResource(path, resourceId);
  if (result == TARN_OK) {
    tarn::Status prepared = PrepareImage(path, m_versionInfo);
    if (!prepared.IsOk()) result = Fail(std::move(prepared));
  }
  std::string why;
  if (result == TARN_OK && !tarn::image::ApplyPackageImageOptions(path, m_imageOptions, &why))
    result = Fail(TARN_ERR_SETUP, nullptr, why);  // it names its own subject
  if (result == TARN_OK) {
    result = WriteRDAHeader(path);
    if (result != TARN_OK) Fail(result, path, "cannot append the package container to the image");
  }
  if (result == TARN_OK) result = AttachNewPayload(path, header);
  // A half-built package must not be mistaken for a good one.
  if (result != TARN_OK) tarn::platform::DeleteFilePath(path);
  return result;
}
