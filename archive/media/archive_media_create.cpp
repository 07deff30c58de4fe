// Creating the storage of a new archive: a plain archive file (volume 0 of
// a volume set) or, through CreatePackageStorage, a self-extracting package.
#include <cstring>
#include <string>

#include "archive/format/result_codes.h"
#include "archive/media/archive_media.h"

namespace {

// Copies text into a fixed header field, NUL-terminated, rest zeroed.
void SetField(char* field, size_t width, const std::string& text) {
  std::memset(field, 0, width);
  std::memcpy(field, text.data(), text.size() < width ? text.size() : width - 1);
}

}  // namespace

int CArchiveMedia::CreateBasic(const char* path, ARCHIVE_HEADER* header) {
  return CreateBasic(path, header, STUB_RESOURCE_ID);
}

int CArchiveMedia::CreateBasic(const char* path, ARCHIVE_HEADER* header, unsigned resourceId) {
  if (m_bOpen) return TARN_ERR_MEDIA_OPEN;
  if (!path || !header) return TARN_ERR_NULL_POINTER;
  // A new archive starts empty: an end position left by an earlier archive
  // on this object would place the first descriptor block past its end.
  m_llEndPosition = 0;
  m_bInContainer = (header->dwFlags & AHF_SELF_EXTRACTOR) ? 1 : 0;
  m_bSpanned = (header->dwFlags & AHF_SPANNED) ? 1 : 0;

  if (m_bInContainer) {
    int result = CreatePackageStorage(path, header, resourceId);
    if (result != TARN_OK) return result;
  } else {
    std::string directory, name, extension;
    CSpannedMedia::SplitVolumePath(path, directory, name, extension);
    SetField(header->szVolumeSetName, sizeof(header->szVolumeSetName), name);
    if (!m_volumes.SetBasePath(path, header->dwVolumeSize) || !m_volumes.Open(true, false))
      return TARN_ERR_SETUP;
  }

  m_bOpen = 1;
  m_bReadOnly = 0;
  header->dwSignature = ARCHIVE_SIGNATURE;
  header->dwVersionMajor = ARCHIVE_VERSION_MAJOR;
  header->dwVersionMinor = ARCHIVE_VERSION_MINOR;
  if (RawWrite(0, reinterpret_cast<const char*>(header), ARCHIVE_HEADER_SIZE) != TARN_OK) {
    Close();
    return TARN_ERR_WRITE;
  }
  // The empty sub-header that the archive writer fills in.
  static const char kEmptySubHeader[540] = {};
  if (RawWrite(ARCHIVE_HEADER_SIZE, kEmptySubHeader, sizeof(kEmptySubHeader)) != TARN_OK) {
    Close();
    return TARN_ERR_WRITE;
  }
  return TARN_OK;
}

int CArchiveMedia::AttachNewPayload(const char* path, ARCHIVE_HEADER* header) {
  if (RDAopenfile(path, 0, &m_container) != 0) {
    m_container = RDA_FILE{};
    return TARN_ERR_SETUP;
  }
  int handle = RDAcreat(&m_container);
  // RDAcreat also returns error numbers; only an entry in use is a handle.
  if (handle < 0 || !RDAisopen(&m_container, handle)) {
    RDAdetach(&m_container);
    m_nEntry = -1;
    return TARN_ERR_SETUP;
  }
  m_nEntry = handle;
  if (header->dwFlags & AHF_SPANNED) {
    std::string directory, name, extension;
    CSpannedMedia::SplitVolumePath(path, directory, name, extension);
    std::string first = name + ".0";
    // Beside the image; a bare image name keeps the volume in the same folder.
    std::string base = directory.empty() ? first : tarn::platform::JoinDirectoryAndName(directory, first);
    SetField(header->szVolumeSetName, sizeof(header->szVolumeSetName), first);
    if (!m_volumes.SetBasePath(base.c_str(), header->dwVolumeSize) || !m_volumes.Open(true, false)) {
      RDAclose(&m_container, m_nEntry);
      m_nEntry = -1;
      RDAdetach(&m_container);
      return TARN_ERR_SETUP;
    }
  }
  return TARN_OK;
}

int CArchiveMedia::WriteRDAHeader(const char* path) { return RDAstartimage(path); }
