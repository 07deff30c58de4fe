// Packages from the running program's own stub resource: the image is built
// (image/package_image_build.h) from that resource and the version strings
// set on the media, then created on like any image given to CreateBasic.
#include <cstring>
#include <string>
#include <vector>

#include "archive/format/result_codes.h"
#include "archive/media/archive_media.h"
#include "archive/media/write/archive_media_package.h"
#include "platform/ansi_text.h"
#include "platform/fs.h"
#include "platform/resources.h"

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

}  // namespace

bool PackageVersionStrings(const EXE_VERSION_INFO& info, tarn::image::VersionStrings* strings) {
  if (!VersionInfoIsSound(info)) return false;
  strings->clear();
  for (uint32_t i = 0; i < info.dwCount; ++i) {
    const EXE_VERSION_PAIR& pair = info.aPairs[i];
    if (pair.szName[0] == '\0') continue;
    strings->emplace_back(tarn::platform::AnsiToUtf16(pair.szName), tarn::platform::AnsiToUtf16(pair.szValue));
  }
  return true;
}

tarn::Status MakePackageImage(const uint8_t* stub, size_t stubSize, const EXE_VERSION_INFO& info,
                              const tarn::image::PackageImageOptions& options, std::vector<uint8_t>* image) {
  tarn::image::PackageImageParts parts;
  parts.stub = stub;
  parts.stubSize = stubSize;
  parts.options = options;
  if (!PackageVersionStrings(info, &parts.versionStrings))
    return tarn::Status::Failure(tarn::image::kPackageImageRefused,
                                 "the version strings are not NUL-terminated pairs (at most 32)");
  return tarn::image::BuildPackageImage(parts, image);
}

int CArchiveMedia::CreateBasic(const char* path, ARCHIVE_HEADER* header, unsigned resourceId) {
  if (!header || !(header->dwFlags & AHF_SELF_EXTRACTOR) || m_bOpen || !path)
    return CreateBasic(path, header, PackageImage{});
  m_status = tarn::Status();
  m_strPath = path;
  return CreatePackageStorage(path, header, resourceId);
}

int CArchiveMedia::CreatePackageStorage(const char* path, ARCHIVE_HEADER* header, unsigned resourceId) {
  const uint8_t* stub = nullptr;
  size_t stubSize = 0;
  std::vector<uint8_t> image;
  int result = Fail(FindStubResource(resourceId, &stub, &stubSize));
  if (result == TARN_OK) {
    const tarn::Status built = MakePackageImage(stub, stubSize, m_versionInfo, {}, &image);
    if (!built.IsOk()) result = Fail(TARN_ERR_SETUP, path, built.Message());
  }
  if (result == TARN_OK) return CreateBasic(path, header, PackageImage{image.data(), image.size()});
  // What was at path is replaced by the package even when none comes of it.
  tarn::platform::SetPathAttributes(path, tarn::platform::FS_ATTRIBUTE_NORMAL);
  tarn::platform::DeleteFilePath(path);
  return result;
}
