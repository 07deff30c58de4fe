// Creating the storage of a new archive: a plain archive file (volume 0 of
// a volume set) or a self-extracting package on the image it is given.
#include <string>
#include <utility>

#include "archive/format/result_codes.h"
#include "archive/media/archive_media.h"
#include "platform/crt_file.h"
#include "platform/fs.h"
#include "platform/resources.h"
#include "support/text_fields.h"

using tarn::text::SetFieldText;

namespace {

constexpr size_t kImageWritePiece = 0x4000;

// Writes bytes as the whole new file at path; on failure nothing is left there.
tarn::Status WriteImageFile(const char* path, const uint8_t* bytes, size_t size) {
  int crtError = 0;
  int fd = tarn::platform::CrtOpen(path, tarn::platform::CrtMode::CreateReadWrite, &crtError);
  if (fd < 0)
    return tarn::Status::Failure(TARN_ERR_STUB_RESOURCE, path, "cannot create the package file")
        .WithSystemError(static_cast<uint32_t>(crtError));
  bool written = true;
  for (size_t done = 0; written && done < size;) {
    const size_t left = size - done;
    const uint32_t piece = static_cast<uint32_t>(left < kImageWritePiece ? left : kImageWritePiece);
    written = tarn::platform::CrtWrite(fd, bytes + done, piece) == static_cast<int32_t>(piece);
    done += piece;
  }
  if (tarn::platform::CrtClose(fd) != 0) written = false;
  if (written) return tarn::Status::Ok();
  tarn::platform::DeleteFilePath(path);
  return tarn::Status::Failure(TARN_ERR_STUB_RESOURCE, path, "cannot write the stub image (disk full?)");
}

// The package image as the new file at path (a file there, even a
// read-only one, is replaced).
tarn::Status WritePackageImage(const char* path, const PackageImage& image) {
  tarn::platform::SetPathAttributes(path, tarn::platform::FS_ATTRIBUTE_NORMAL);
  tarn::platform::DeleteFilePath(path);
  if (!image.bytes || image.size == 0)
    return tarn::Status::Failure(TARN_ERR_STUB_RESOURCE, path, "no package image given");
  return WriteImageFile(path, image.bytes, image.size);
}

}  // namespace

tarn::Status FindStubResource(unsigned resourceId, const uint8_t** bytes, size_t* length) {
  if (tarn::platform::FindApplicationResource(tarn::platform::kResourceTypeRcData, resourceId, bytes, length))
    return tarn::Status::Ok();
  return tarn::Status::Failure(TARN_ERR_STUB_RESOURCE, nullptr, "this program carries no stub image (resource ")
      .Add(int64_t{resourceId})
      .Add(")");
}

int CArchiveMedia::ExtractStubResource(const char* path) { return ExtractStubResource(path, STUB_RESOURCE_ID); }

int CArchiveMedia::ExtractStubResource(const char* path, unsigned resourceId) {
  const uint8_t* bytes = nullptr;
  size_t length = 0;
  if (!path) return Fail(TARN_ERR_STUB_RESOURCE, nullptr, "no package path given");
  tarn::Status found = FindStubResource(resourceId, &bytes, &length);
  if (!found.IsOk()) return Fail(std::move(found));
  tarn::platform::DeleteFilePath(path);
  return Fail(WriteImageFile(path, bytes, length));
}

void RemoveCreatedStorage(const CArchiveMedia& media) {
  tarn::platform::DeleteFilePath(media.GetPath().c_str());
  // A package without volumes made none; any set the media holds then is
  // an earlier one, not this create's.
  if (media.IsInContainer() && !media.IsSpanned()) return;
  const CSpannedMedia& set = media.GetVolumes();
  for (uint16_t n = 0; n < set.GetVolumeCount(); ++n)
    tarn::platform::DeleteFilePath(CSpannedMedia::VolumePath(set.GetBasePath(), n).c_str());
}

int CArchiveMedia::CreateBasic(const char* path, ARCHIVE_HEADER* header) {
  return CreateBasic(path, header, STUB_RESOURCE_ID);
}

int CArchiveMedia::CreateBasic(const char* path, ARCHIVE_HEADER* header, const PackageImage& image) {
  m_status = tarn::Status();
  if (m_bOpen) return Fail(TARN_ERR_MEDIA_OPEN, m_strPath.c_str(), "an archive is open already");
  if (!path || !header) return Fail(TARN_ERR_NULL_POINTER, path, "no archive path or header given");
  m_strPath = path;
  // A new archive starts empty: an end position left by an earlier archive
  // on this object would place the first descriptor block past its end.
  m_llEndPosition = 0;
  m_bInContainer = (header->dwFlags & AHF_SELF_EXTRACTOR) ? 1 : 0;
  m_bSpanned = (header->dwFlags & AHF_SPANNED) ? 1 : 0;

  if (m_bInContainer) {
    int result = Fail(WritePackageImage(path, image));
    if (result == TARN_OK) {
      result = WriteRDAHeader(path);
      if (result != TARN_OK) Fail(result, path, "cannot append the package container to the image");
    }
    if (result == TARN_OK) result = AttachNewPayload(path, header);
    // A half-built package must not be mistaken for a good one.
    if (result != TARN_OK) {
      tarn::platform::DeleteFilePath(path);
      return result;
    }
  } else {
    std::string directory, name, extension;
    CSpannedMedia::SplitVolumePath(path, directory, name, extension);
    SetFieldText(header->szVolumeSetName, name);
    tarn::Status opened = m_volumes.SetBasePath(path, header->dwVolumeSize);
    if (opened.IsOk()) opened = m_volumes.Open(true, false);
    if (!opened.IsOk())
      return Fail(tarn::Status::Failure(TARN_ERR_SETUP, m_strPath.c_str(), "cannot create the archive file")
                      .WithFactsOf(opened));
  }

  m_bOpen = 1;
  m_bReadOnly = 0;
  header->dwSignature = ARCHIVE_SIGNATURE;
  header->dwVersionMajor = ARCHIVE_VERSION_MAJOR;
  header->dwVersionMinor = m_createVersionMinor;
  m_versionMinor = m_createVersionMinor;
  // The empty sub-header that the archive writer fills in.
  static const char kEmptySubHeader[540] = {};
  if (RawWrite(0, reinterpret_cast<const char*>(header), ARCHIVE_HEADER_SIZE) != TARN_OK ||
      RawWrite(ARCHIVE_HEADER_SIZE, kEmptySubHeader, sizeof(kEmptySubHeader)) != TARN_OK) {
    // The write's own text says where; closing must not replace it.
    tarn::Status why = m_status;
    Close();
    RemoveCreatedStorage(*this);
    return Fail(std::move(why));
  }
  return TARN_OK;
}

int CArchiveMedia::AttachNewPayload(const char* path, ARCHIVE_HEADER* header) {
  if (RDAopenfile(path, 0, &m_container) != 0) {
    m_container = RDA_FILE{};
    return Fail(TARN_ERR_SETUP, path, "cannot open the package container the image was given");
  }
  int handle = RDAcreat(&m_container);
  // RDAcreat also returns error numbers; only an entry in use is a handle.
  if (handle < 0 || !RDAisopen(&m_container, handle)) {
    RDAdetach(&m_container);
    m_nEntry = -1;
    return Fail(TARN_ERR_SETUP, path, "cannot create the archive entry in the package container");
  }
  m_nEntry = handle;
  if (header->dwFlags & AHF_SPANNED) {
    std::string directory, name, extension;
    CSpannedMedia::SplitVolumePath(path, directory, name, extension);
    std::string first = name + ".0";
    // Beside the image; a bare image name keeps the volume in the same folder.
    std::string base = directory.empty() ? first : tarn::platform::JoinDirectoryAndName(directory, first);
    SetFieldText(header->szVolumeSetName, first);
    tarn::Status opened = m_volumes.SetBasePath(base.c_str(), header->dwVolumeSize);
    if (opened.IsOk()) opened = m_volumes.Open(true, false);
    if (!opened.IsOk()) {
      RDAclose(&m_container, m_nEntry);
      m_nEntry = -1;
      RDAdetach(&m_container);
      return Fail(tarn::Status::Failure(TARN_ERR_SETUP, base.c_str(), "cannot create the package's first volume file")
                      .WithFactsOf(opened));
    }
  }
  return TARN_OK;
}

int CArchiveMedia::WriteRDAHeader(const char* path) { return RDAstartimage(path); }
