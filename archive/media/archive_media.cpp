#include "archive/media/archive_media.h"

#include <cstring>

#include "archive/result_codes.h"

CArchiveMedia::CArchiveMedia() {
  InitData();
  std::memset(&m_versionInfo, 0, sizeof(m_versionInfo));
  m_llEndPosition = 0;
}

CArchiveMedia::~CArchiveMedia() {
  if (m_bOpen) Close();
}

void CArchiveMedia::InitData() {
  m_bOpen = 0;
  m_bReadOnly = 1;
  m_bInContainer = 0;
  m_bSpanned = 0;
  m_container = RDA_FILE{};
  m_nEntry = -1;
}

int CArchiveMedia::OpenArchiveFile(const char*, int) { return TARN_ERR_OPEN; }
int CArchiveMedia::Close() { return TARN_ERR_NOT_OPEN; }
int CArchiveMedia::RawRead(int64_t, char*, uint32_t) { return TARN_ERR_NOT_OPEN; }
int CArchiveMedia::RawWrite(int64_t, const char*, uint32_t) { return TARN_ERR_NOT_OPEN; }
int CArchiveMedia::ReadArchiveHeader(ARCHIVE_HEADER*) { return TARN_ERR_NOT_OPEN; }
int CArchiveMedia::WriteArchiveHeader(ARCHIVE_HEADER*) { return TARN_ERR_NOT_OPEN; }
int CArchiveMedia::SetExeVersionInformation(EXE_VERSION_INFO* info) {
  if (info) std::memcpy(&m_versionInfo, info, sizeof(m_versionInfo));
  return TARN_OK;
}
int CArchiveMedia::CreateBasic(const char* path, ARCHIVE_HEADER* header) {
  return CreateBasic(path, header, STUB_RESOURCE_ID);
}
int CArchiveMedia::CreateBasic(const char*, ARCHIVE_HEADER*, unsigned) { return TARN_ERR_SETUP; }
int CArchiveMedia::ExtractStubResource(const char* path) { return ExtractStubResource(path, STUB_RESOURCE_ID); }
int CArchiveMedia::ExtractStubResource(const char*, unsigned) { return TARN_ERR_STUB_RESOURCE; }
int CArchiveMedia::CreatePackageStorage(const char*, ARCHIVE_HEADER*, unsigned) { return TARN_ERR_SETUP; }
int CArchiveMedia::AttachNewPayload(const char*, ARCHIVE_HEADER*) { return TARN_ERR_SETUP; }
int CArchiveMedia::WriteRDAHeader(const char* path) { return RDAstartimage(path); }
