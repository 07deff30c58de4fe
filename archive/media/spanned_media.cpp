#include "archive/media/spanned_media.h"

CSpannedMedia::CSpannedMedia() { InitData(); }
CSpannedMedia::~CSpannedMedia() {}
void CSpannedMedia::InitData() {
  m_dwSetId = VOLUME_SET_ID_UNSET;
  m_dwShareMode = tarn::platform::FILE_SHARE_READ_ACCESS;
  m_dwCreation = tarn::platform::FileCreation::OpenExisting;
  m_dwAccess = tarn::platform::FILE_ACCESS_READ;
  m_dwVolumeSize = 0;
  m_dwVolumeOffset = 0;
  m_dwPosition = 0;
  m_wVolumeCount = 0;
  m_wVolume = 0;
  m_hFile = tarn::platform::kInvalidFile;
  m_bOpen = 0;
}
int CSpannedMedia::SetBasePath(const char*, uint32_t) { return 0; }
int CSpannedMedia::Open(bool, bool) { return 0; }
int CSpannedMedia::Seek(uint32_t) { return 0; }
int CSpannedMedia::Read(void*, uint32_t) { return 0; }
int CSpannedMedia::Write(const void*, uint32_t) { return 0; }
void CSpannedMedia::CloseVolumeFile() {}
