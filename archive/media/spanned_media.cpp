// Volume sets: position routing across volume files, volume headers, and
// the prompts for a missing or wrong volume.
#include "archive/media/spanned_media.h"

#include <cstring>

#include "archive/format/result_codes.h"
#include "platform/fs.h"
#include "platform/system_failure.h"

namespace tp = tarn::platform;
using tarn::Status;

// The handle must be marked invalid before InitData runs, because ResetState closes any handle
// that differs from kInvalidFile and would otherwise act on an uninitialised value.
CSpannedMedia::CSpannedMedia() {
  m_hFile = tp::kInvalidFile;
  InitData();
}

CSpannedMedia::~CSpannedMedia() {
  // Destroying an open set that was created here still stamps its id, but the result goes
  // unreported; a caller that needs it calls CloseVolumeFile first.
  if (m_bOpen) CloseVolumeFile();
  tp::CloseFileHandle(m_hFile);
}

void CSpannedMedia::InitData() {
  m_strBasePath.clear();
  m_dwShareMode = tp::FILE_SHARE_READ_ACCESS;
  m_dwCreation = tp::FileCreation::OpenExisting;
  m_dwAccess = tp::FILE_ACCESS_READ;
  m_dwVolumeSize = 0;
  ResetState();
}

// Leaves the base path, the volume size and the remembered substitutions alone, so Open can reset
// and still use what SetBasePath stored.
void CSpannedMedia::ResetState() {
  if (m_hFile != tp::kInvalidFile) tp::CloseFileHandle(m_hFile);
  m_hFile = tp::kInvalidFile;
  m_wVolumeCount = 0;
  m_wVolume = 0;
  m_dwVolumeOffset = 0;
  m_dwPosition = 0;
  m_dwSetId = VOLUME_SET_ID_UNSET;
  m_bOpen = 0;
  m_bCreatedSet = false;
  m_bPointerAtPosition = false;
}

Status CSpannedMedia::SetBasePath(const char* path, uint32_t volumeSize) {
  if (m_bOpen) return Status::Failure(TARN_ERR_MEDIA_OPEN, m_strBasePath.c_str(), "the volume set is open already");
  ResetState();
  m_strBasePath = path ? path : "";
  m_dwVolumeSize = volumeSize;
  return Status::Ok();
}

Status CSpannedMedia::VolumeFailure(int code, const char* what) const {
  return VolumeFailure(code, VolumePath(m_strBasePath, m_wVolume), what);
}

Status CSpannedMedia::VolumeFailure(int code, const std::string& path, const char* what) const {
  Status failure = Status::Failure(code, path.c_str(), what);
  failure.WithVolume(m_wVolume).WithSystemError(tp::LastSystemFailure().code);
  return failure;
}

// A volume that cannot be had names its file: the caller may not know the
// name a volume number gives.
Status CSpannedMedia::Missing(const std::string& path, uint32_t openError) const {
  Status failure = Status::Failure(TARN_ERR_READ, path.c_str(), "the volume is missing");
  failure.WithVolume(m_wVolume).WithPath(path).WithSystemError(openError);
  return failure;
}

Status CSpannedMedia::Open(bool create, bool readOnly) {
  if (m_bOpen) return Status::Failure(TARN_ERR_MEDIA_OPEN, m_strBasePath.c_str(), "the volume set is open already");
  ResetState();
  m_dwAccess = readOnly ? tp::FILE_ACCESS_READ : tp::FILE_ACCESS_READ | tp::FILE_ACCESS_WRITE;
  m_dwCreation = create     ? tp::FileCreation::CreateAlways
                 : readOnly ? tp::FileCreation::OpenExisting
                            : tp::FileCreation::OpenAlways;
  m_dwShareMode = tp::FILE_SHARE_READ_ACCESS;
  Status opened = OpenVolume(m_strBasePath);
  if (!opened.IsOk()) return opened;
  m_wVolumeCount = 1;
  m_bOpen = 1;
  m_bCreatedSet = create;
  return Status::Ok();
}

Status CSpannedMedia::CloseVolumeFile() {
  m_bPointerAtPosition = false;
  tp::CloseFileHandle(m_hFile);
  m_hFile = tp::kInvalidFile;
  const bool stamp = m_bOpen && m_bCreatedSet;
  m_bOpen = 0;
  m_bCreatedSet = false;
  return stamp ? StampContentSetId() : Status::Ok();
}

int64_t CSpannedMedia::GetSingleVolumeLength() const {
  uint64_t size = 0;
  if (!m_bOpen || m_dwVolumeSize != 0 || m_wVolume != 0 || !tarn::platform::GetHandleSize(m_hFile, size) ||
      size < VOLUME_HEADER_SIZE)
    return -1;
  return static_cast<int64_t>(size - VOLUME_HEADER_SIZE);
}

namespace {
Status NotOpen(const std::string& base) {
  return Status::Failure(TARN_ERR_NOT_OPEN, base.c_str(), "the volume set is not open");
}
Status NoBuffer(const std::string& base) {
  return Status::Failure(TARN_ERR_NULL_POINTER, base.c_str(), "no buffer given for the transfer");
}
}  // namespace

Status CSpannedMedia::Seek(uint32_t position) {
  if (!m_bOpen) return NotOpen(m_strBasePath);
  uint32_t volume = m_dwVolumeSize ? position / m_dwVolumeSize : 0;
  // The volume number is 16 bits; wrapping would overwrite earlier volumes.
  if (volume > 0xFFFF)
    return Status::Failure(TARN_ERR_BAD_ARGUMENT, m_strBasePath.c_str(), "position ")
        .Add(int64_t{position})
        .Add(" lies past the set's last volume");
  if (volume != m_wVolume) {
    m_bPointerAtPosition = false;
    tp::CloseFileHandle(m_hFile);
    m_hFile = tp::kInvalidFile;
    m_wVolume = static_cast<uint16_t>(volume);
    Status opened = OpenVolume(VolumePath(m_strBasePath, m_wVolume));
    if (!opened.IsOk()) return opened;
    if (volume + 1 > m_wVolumeCount) m_wVolumeCount = static_cast<uint16_t>(volume + 1);
  }
  if (m_bPointerAtPosition && position == m_dwPosition) return Status::Ok();
  m_dwPosition = position;
  m_dwVolumeOffset = m_dwVolumeSize ? position % m_dwVolumeSize : position;
  m_bPointerAtPosition =
      tp::SeekFileHandle(m_hFile, static_cast<uint64_t>(VOLUME_HEADER_SIZE) + m_dwVolumeOffset);
  if (m_bPointerAtPosition) return Status::Ok();
  return VolumeFailure(TARN_ERR_READ, "cannot seek in the volume file");
}

Status CSpannedMedia::Read(void* buffer, uint32_t count) {
  if (!m_bOpen) return NotOpen(m_strBasePath);
  if (!buffer && count) return NoBuffer(m_strBasePath);
  return Transfer(static_cast<char*>(buffer), nullptr, count);
}

Status CSpannedMedia::Write(const void* data, uint32_t count) {
  if (!m_bOpen) return NotOpen(m_strBasePath);
  if (!data && count) return NoBuffer(m_strBasePath);
  return Transfer(nullptr, static_cast<const char*>(data), count);
}

Status CSpannedMedia::TransferAt(uint32_t position, void* readInto, const void* writeFrom, uint32_t count) {
  Status sought = Seek(position);
  if (!sought.IsOk()) return sought;
  return readInto ? Read(readInto, count) : Write(writeFrom, count);
}

// Moves count bytes from the current position on, a volume's worth at a
// time; a transfer ending exactly at a volume's end opens the next volume.
Status CSpannedMedia::Transfer(char* readInto, const char* writeFrom, uint32_t count) {
  uint32_t done = 0;
  while (done < count) {
    uint32_t chunk = count - done;
    if (m_dwVolumeSize && static_cast<uint64_t>(m_dwVolumeOffset) + chunk > m_dwVolumeSize)
      chunk = m_dwVolumeSize - m_dwVolumeOffset;
    uint32_t moved = 0;
    const bool ok = readInto ? tp::ReadFileHandle(m_hFile, readInto + done, chunk, &moved)
                             : tp::WriteFileHandle(m_hFile, writeFrom + done, chunk, &moved);
    if (!ok || moved != chunk) {
      m_bPointerAtPosition = false;
      // A read stops short at the volume's end, which some hosts report
      // as a failure without an error of their own: only a write tells
      // the system's (a full disk, say).
      Status failure = VolumeFailure(readInto ? TARN_ERR_READ : TARN_ERR_WRITE,
                                     readInto ? "cannot read the volume file" : "cannot write the volume file");
      if (readInto) failure.WithSystemError(0);
      return failure;
    }
    done += chunk;
    Status advanced = Advance(chunk);
    if (!advanced.IsOk()) return advanced;
  }
  return Status::Ok();
}

Status CSpannedMedia::Advance(uint32_t chunk) {
  uint64_t next = static_cast<uint64_t>(m_dwPosition) + chunk;
  if (next > 0xFFFFFFFFu) {  // beyond the last position of a set
    m_bPointerAtPosition = false;
    return Status::Failure(TARN_ERR_BAD_ARGUMENT, m_strBasePath.c_str(), "the transfer runs past the set's last position");
  }
  m_dwVolumeOffset += chunk;
  // Ending exactly at a volume's end already opens the next volume.
  if (m_dwVolumeSize && m_dwVolumeOffset >= m_dwVolumeSize)
    return Seek(static_cast<uint32_t>(next));
  m_dwPosition = static_cast<uint32_t>(next);
  return Status::Ok();
}

std::string CSpannedMedia::VolumePath(const std::string& basePath, uint16_t volume) {
  // Later volumes replace the extension with their number: for "out/data.trn", volume 0 is that
  // path itself and volume 3 is "out/data.3".
  if (volume == 0) return basePath;
  std::string directory, name, extension;
  SplitVolumePath(basePath.c_str(), directory, name, extension);
  std::string file = name + "." + std::to_string(volume);
  return directory.empty() ? file : tp::JoinDirectoryAndName(directory, file);
}

void CSpannedMedia::SplitVolumePath(const char* path, std::string& directory, std::string& name,
                                    std::string& extension) {
  std::string text = path ? path : "";
  size_t cut = 0;
  // Cutting after the last separator first keeps a dot in a directory name from being taken for
  // the extension: "dir.v1/data" has none.
  for (size_t i = 0; i < text.size(); ++i)
    if (tp::IsPathSeparator(text[i])) cut = i + 1;
  directory = text.substr(0, cut);
  std::string file = text.substr(cut);
  size_t dot = file.rfind('.');
  if (dot == std::string::npos) {
    name = file;
    extension.clear();
  } else {
    name = file.substr(0, dot);
    extension = file.substr(dot);
  }
}

// Replaces path by the file chosen earlier for it. The first matching pair wins, and path stays
// unchanged when nothing matches.
int CSpannedMedia::FindSubstitute(std::string& path) const {
  for (size_t i = 0; i + 1 < m_substitutions.size(); i += 2) {
    if (tp::SamePathText(m_substitutions[i].c_str(), path.c_str())) {
      path = m_substitutions[i + 1];
      return 1;
    }
  }
  return 0;
}

int CSpannedMedia::PromptForVolume(std::string& path) {
  std::string chosen;
  if (!Asked().LocateVolume(path, chosen) || chosen.empty()) return 0;
  path = chosen;
  return 1;
}

bool CSpannedMedia::HoldsDataByteAt(uint32_t offset) {
  if (!m_bOpen) return false;
  // The probe moves the file pointer without updating m_dwPosition, so the flag has to drop and
  // the caller must Seek before the next Read or Write.
  m_bPointerAtPosition = false;
  unsigned char byte = 0;
  uint32_t moved = 0;
  return tp::SeekFileHandle(m_hFile, uint64_t{VOLUME_HEADER_SIZE} + offset) &&
         tp::ReadFileHandle(m_hFile, &byte, 1, &moved) && moved == 1;
}

Status CSpannedMedia::HandleVolumeHeader(bool existed, const std::string& path) {
  bool writeHeader = m_dwCreation == tp::FileCreation::CreateAlways ||
                     (m_dwCreation == tp::FileCreation::OpenAlways && !existed);
  if (writeHeader) {
    // A new set's id is stamped from its content when it is closed.
    if (m_wVolume == 0 && m_dwSetId == VOLUME_SET_ID_UNSET) m_dwSetId = 0;
    VOLUME_HEADER header = {VOLUME_SIGNATURE, m_dwSetId, m_wVolume, m_dwVolumeSize};
    uint32_t moved = 0;
    if (tp::SeekFileHandle(m_hFile, 0) &&
        tp::WriteFileHandle(m_hFile, &header, sizeof(header), &moved) && moved == sizeof(header))
      return Status::Ok();
    Status failure = VolumeFailure(TARN_ERR_WRITE, path, "cannot write the volume header");
    tp::CloseFileHandle(m_hFile);
    m_hFile = tp::kInvalidFile;
    return failure;
  }
  VOLUME_HEADER header;
  std::memset(&header, 0, sizeof(header));
  uint32_t moved = 0;
  // A file too short for a header is not a volume of this set.
  bool complete = tp::SeekFileHandle(m_hFile, 0) &&
                  tp::ReadFileHandle(m_hFile, &header, sizeof(header), &moved) &&
                  moved == sizeof(header);
  bool refused = true;
  tp::VolumeRefusal why = tp::VolumeRefusal::kNotTheVolume;
  if (!complete || header.wSignature != VOLUME_SIGNATURE || header.wVolume != m_wVolume)
    why = tp::VolumeRefusal::kNotTheVolume;
  else if (m_wVolume > 0 && header.dwSetId != m_dwSetId)
    why = tp::VolumeRefusal::kOtherSet;
  else
    refused = false;
  if (refused) {
    Asked().RefuseVolume(why, path);
    tp::CloseFileHandle(m_hFile);
    m_hFile = tp::kInvalidFile;
    // The file is there: no system error, which tells a refusal from a
    // missing volume.
    Status refusal = Status::Failure(TARN_ERR_READ, path.c_str(),
                                     why == tp::VolumeRefusal::kOtherSet ? "belongs to a different volume set"
                                                                         : "is not the volume wanted");
    refusal.WithVolume(m_wVolume).WithPath(path);
    return refusal;
  }
  if (m_wVolume == 0) {
    m_dwSetId = header.dwSetId;
    m_dwVolumeSize = header.dwVolumeSize;
  }
  return Status::Ok();
}

Status CSpannedMedia::OpenVolume(const std::string& requested) {
  m_bPointerAtPosition = false;
  std::string path = requested;
  FindSubstitute(path);
  bool existed = tp::IsExistingFile(path.c_str());
  tp::FileCreation creation = m_dwCreation;
  // A volume created since Open is reopened, not truncated.
  if (creation == tp::FileCreation::CreateAlways && m_wVolume < m_wVolumeCount)
    creation = tp::FileCreation::OpenExisting;
  m_hFile = tp::OpenFileHandle(path.c_str(), m_dwAccess, creation, m_dwShareMode);
  bool browsed = false;
  // Why the last file tried is not the volume: a refusal of the file, or
  // (while it is a success) the open that failed.
  Status refused;
  for (;;) {
    if (m_hFile == tp::kInvalidFile) {
      if (m_dwCreation != tp::FileCreation::OpenExisting)
        return VolumeFailure(m_dwCreation == tp::FileCreation::CreateAlways ? TARN_ERR_WRITE : TARN_ERR_READ, path,
                             "cannot open the volume file");
      // Read now: the prompt makes system calls of its own.
      uint32_t openError = tp::LastSystemFailure().code;
      while (m_hFile == tp::kInvalidFile) {
        if (!PromptForVolume(path)) return refused.IsOk() ? Missing(path, openError) : refused;
        existed = tp::IsExistingFile(path.c_str());
        m_hFile = tp::OpenFileHandle(path.c_str(), m_dwAccess, m_dwCreation, m_dwShareMode);
        if (m_hFile == tp::kInvalidFile) {
          openError = tp::LastSystemFailure().code;
          refused = Status();
        }
      }
      browsed = true;
    }
    refused = HandleVolumeHeader(existed, path);
    if (refused.IsOk()) break;
    // A wrong volume: reading asks for the right one, read-write use fails.
    if (m_dwCreation != tp::FileCreation::OpenExisting) return refused;
  }
  // Remembered only once the chosen file proved to be the right volume, so
  // a wrong pick is never offered again.
  if (browsed) {
    m_substitutions.push_back(requested);
    m_substitutions.push_back(path);
  }
  return Status::Ok();
}
