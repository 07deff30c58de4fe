// Archive media: opening, closing, and routing archive positions to the
// payload entry of a package container or to a volume set.
#include "archive/media/archive_media.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "archive/format/packed_index_records.h"
#include "archive/format/result_codes.h"
#include "archive/format/solid_group_records.h"
#include "platform/file_handle.h"
#include "support/text_fields.h"

using tarn::Status;

namespace {

// The header never goes to the volume files of a spanned package.
constexpr int64_t kBodyStart = ARCHIVE_HEADER_SIZE;
// Highest end (position + length) each kind of storage can address.
constexpr int64_t kContainerLimit = 0x7FFFFFFF;
constexpr int64_t kVolumeSetLimit = 0xFFFFFFFF;

// A volume-set name from a header is a bare file name; anything that could
// lead elsewhere (folders, drives, "..") is refused.
bool IsBareFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (tarn::platform::IsPathSeparator(c) || c == ':' || c == '/' || c == '\\') return false;
  return true;
}

}  // namespace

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

int CArchiveMedia::OpenArchiveFile(const char* path, int readOnly) {
  // The words of an earlier archive are not about this one.
  m_status = Status();
  if (m_bOpen) return Fail(TARN_ERR_MEDIA_OPEN, m_strPath.c_str(), "an archive is open already");
  if (!path) return Fail(TARN_ERR_NULL_POINTER, nullptr, "no archive path given");
  m_strPath = path;
  m_bReadOnly = readOnly ? 1 : 0;
  m_bSpanned = 0;
  m_damage.clear();
  if (RDAopenfile(path, readOnly != 0, &m_container) == 0) {
    m_nEntry = RDAopen(&m_container);
    if (m_nEntry == -1) {
      RDAdetach(&m_container);
      return Fail(TARN_ERR_OPEN, m_strPath.c_str(), "the package container holds no readable archive entry");
    }
    m_bOpen = 1;
    m_bInContainer = 1;
  } else {
    m_container = RDA_FILE{};
    // Opening for writing must not create a file that was not there.
    if (!readOnly && !tarn::platform::IsExistingFile(path))
      return Fail(TARN_ERR_OPEN, m_strPath.c_str(), "no such file");
    Status opened = m_volumes.SetBasePath(path, 0);
    if (opened.IsOk()) opened = m_volumes.Open(false, readOnly != 0);
    if (!opened.IsOk())
      return Fail(Status::Failure(TARN_ERR_OPEN, m_strPath.c_str(),
                                  "cannot be opened as a package or as volume 0 of an archive")
                      .WithFactsOf(opened));
    m_bOpen = 1;
    m_bInContainer = 0;
  }

  // A payload entry shorter than the header reads short without failing;
  // the rest then reads as zeros, never as stale memory.
  ARCHIVE_HEADER header;
  std::memset(&header, 0, sizeof(header));
  if (RawRead(0, reinterpret_cast<char*>(&header), sizeof(header)) != TARN_OK) {
    const Status read = m_status;
    Close();
    return Fail(Status::Failure(TARN_ERR_READ, m_strPath.c_str(), "cannot read the archive header").WithFactsOf(read));
  }
  if (header.dwSignature != ARCHIVE_SIGNATURE) {
    Close();
    return Fail(TARN_ERR_OPEN, m_strPath.c_str(), "not an archive (no archive signature)");
  }
  if (header.dwVersionMajor != ARCHIVE_VERSION_MAJOR ||
      (header.dwVersionMinor != ARCHIVE_VERSION_MINOR && header.dwVersionMinor != ARCHIVE_VERSION_MINOR_COMPACT &&
       header.dwVersionMinor != ARCHIVE_VERSION_MINOR_SOLID &&
       header.dwVersionMinor != ARCHIVE_VERSION_MINOR_PACKED_INDEX)) {
    Close();
    Status failure = Status::Failure(TARN_ERR_HEADER_VERSION, m_strPath.c_str(), "archive format version ");
    failure.Add(int64_t{header.dwVersionMajor}).Add(".").Add(int64_t{header.dwVersionMinor}).Add(" is not supported");
    return Fail(std::move(failure));
  }
  m_versionMinor = header.dwVersionMinor;
  m_bSpanned = (header.dwFlags & AHF_SPANNED) ? 1 : 0;
  if (m_bSpanned) {
    std::string name = tarn::text::FieldText(header.szVolumeSetName);
    // A plain archive's set is open already: opening it again fails.
    Status opened = Status::Failure(TARN_ERR_READ, name.c_str(), "is not a volume set beside the package");
    if (m_bInContainer && IsBareFileName(name)) {
      // The body's first volume is named relative to the current folder;
      // one lying beside the package is preferred.
      std::string directory, stem, extension;
      CSpannedMedia::SplitVolumePath(path, directory, stem, extension);
      std::string beside = directory.empty() ? name : tarn::platform::JoinDirectoryAndName(directory, name);
      if (!directory.empty() && tarn::platform::IsExistingFile(beside.c_str())) name = beside;
      opened = m_volumes.SetBasePath(name.c_str(), header.dwVolumeSize);
      if (opened.IsOk()) opened = m_volumes.Open(false, readOnly != 0);
    }
    if (!opened.IsOk()) {
      Close();
      Status failure = Status::Failure(TARN_ERR_READ, m_strPath.c_str(), "cannot open its volume set ");
      failure.Add(name).WithFactsOf(opened);
      return Fail(std::move(failure));
    }
    return CheckFirstVolume(header);
  }
  return TARN_OK;
}

// The set reads with the size volume 0 records, as the format's readers do;
// an edited record would then shift every later position, so a volume 0
// whose length contradicts it is damage, told as what was found.
int CArchiveMedia::CheckFirstVolume(const ARCHIVE_HEADER& header) {
  const uint32_t recorded = m_volumes.GetVolumeSize();
  const uint32_t expected = header.dwVolumeSize;
  std::string found;
  if (recorded != 0 && m_volumes.HoldsDataByteAt(recorded)) {
    found = "volume 0 (" + m_volumes.GetBasePath() + ") holds more than the " + std::to_string(recorded) +
            " data bytes its volume header records";
  } else if (expected != 0 && recorded != expected && (recorded == 0 || recorded > expected) &&
             m_volumes.HoldsDataByteAt(expected - 1) && !m_volumes.HoldsDataByteAt(expected)) {
    found = "volume 0 (" + m_volumes.GetBasePath() + ") records " + std::to_string(recorded) +
            " data bytes per volume but holds " + std::to_string(expected) + ", the size the package header records";
  }
  // Reads seek before they transfer, so the probes leave nothing behind.
  if (found.empty()) return TARN_OK;
  Close();
  m_damage = found;
  return Fail(Status::Failure(TARN_ERR_DAMAGED_INDEX, m_strPath.c_str(), found).WithVolume(0));
}

int CArchiveMedia::Close() {
  // Callers close defensively: closing what is closed keeps the words of
  // the failure that closed it.
  if (!m_bOpen) return TARN_ERR_NOT_OPEN;
  // A new volume set's id is written as it closes: its failure loses the set.
  Status volumes;
  if ((m_bSpanned || !m_bInContainer) && m_volumes.IsOpen()) volumes = m_volumes.CloseVolumeFile();
  int closed = 0;
  if (m_bInContainer) {
    // A size that cannot be recorded in the directory would lose the data
    // written since the open: report it.
    closed = RDAclose(&m_container, m_nEntry);
    m_nEntry = -1;
    RDAdetach(&m_container);
  }
  m_bOpen = 0;
  if (!volumes.IsOk())
    return Fail(Status::Failure(TARN_ERR_WRITE, m_volumes.GetBasePath().c_str(),
                                "cannot write the volume set's id into its volumes")
                    .WithFactsOf(volumes));
  if (closed != 0)
    return Fail(TARN_ERR_WRITE, m_strPath.c_str(), "cannot record the archive's size in the package");
  return TARN_OK;
}

int CArchiveMedia::RawRead(int64_t position, char* buffer, uint32_t length) {
  if (!m_bOpen) return Fail(TARN_ERR_NOT_OPEN, m_strPath.c_str(), "the archive is not open");
  if (!buffer && length) return Fail(TARN_ERR_NULL_POINTER, m_strPath.c_str(), "no buffer given");
  if (position < 0 || position > INT64_MAX - int64_t{length})
    return FailTransfer(TARN_ERR_READ, length, position, true, nullptr);
  int64_t end = position + static_cast<int64_t>(length);
  if (m_bInContainer && m_bSpanned && position < kBodyStart && end > kBodyStart) {
    // Split at the header's end: the two halves live in different files.
    uint32_t head = static_cast<uint32_t>(kBodyStart - position);
    int result = RawRead(position, buffer, head);
    return result != TARN_OK ? result : RawRead(kBodyStart, buffer + head, length - head);
  }
  const bool inContainerFile = m_bInContainer && (!m_bSpanned || position < kBodyStart);
  bool read = false;
  if (inContainerFile) {
    // A read that runs past the entry's end delivers what there is; one
    // that starts there delivers nothing and is a failure, as in a file.
    if (end <= kContainerLimit && RDAlseek(&m_container, m_nEntry, static_cast<uint32_t>(position)) >= 0) {
      const int got = RDAread(&m_container, m_nEntry, buffer, length);
      read = got != -1 && (got > 0 || length == 0);
    }
  } else {
    int64_t volumePosition = m_bInContainer ? position - kBodyStart : position;
    if (volumePosition + static_cast<int64_t>(length) <= kVolumeSetLimit + 1) {
      const Status volume = m_volumes.TransferAt(static_cast<uint32_t>(volumePosition), buffer, nullptr, length);
      return volume.IsOk() ? TARN_OK : FailTransfer(TARN_ERR_READ, length, position, false, &volume);
    }
  }
  if (read) return TARN_OK;
  return FailTransfer(TARN_ERR_READ, length, position, inContainerFile, nullptr);
}

// "FILE: cannot read N bytes at archive position P", FILE being the
// container's file or the volume set's (with the volume it stands at); the
// volume's failure gives its facts (which volume, which file, the system's
// error).
int CArchiveMedia::FailTransfer(int result, uint32_t length, int64_t position, bool inContainerFile,
                                const Status* volume) {
  Status failure =
      Status::Failure(result, inContainerFile ? m_strPath.c_str() : m_volumes.GetBasePath().c_str(), "cannot ");
  failure.Add(result == TARN_ERR_READ ? "read" : "write").Add(" ").Add(int64_t{length});
  failure.Add(" bytes at archive position ").Add(position);
  if (!inContainerFile && m_volumes.GetCurrentVolume() != 0)
    failure.Add(" (volume ").Add(int64_t{m_volumes.GetCurrentVolume()}).Add(")");
  if (volume) failure.WithFactsOf(*volume);
  return Fail(std::move(failure));
}

int64_t CArchiveMedia::GetKnownLength() const {
  if (!m_bOpen || m_bSpanned) return -1;
  // A plain archive in one volume ends with its file; one being written
  // grows, so only a read-only one is measured.
  if (!m_bInContainer) return m_bReadOnly ? m_volumes.GetSingleVolumeLength() : -1;
  return RDAsize(&m_container, m_nEntry);
}

int CArchiveMedia::RawWrite(int64_t position, const char* data, uint32_t length) {
  if (!m_bOpen) return Fail(TARN_ERR_NOT_OPEN, m_strPath.c_str(), "the archive is not open");
  if (m_bReadOnly)
    return Fail(TARN_ERR_READ_ONLY, m_strPath.c_str(), "the archive is open for reading only");
  if (!data && length) return Fail(TARN_ERR_NULL_POINTER, m_strPath.c_str(), "no buffer given");
  if (position < 0 || position > INT64_MAX - int64_t{length})
    return FailTransfer(TARN_ERR_WRITE, length, position, true, nullptr);
  int64_t end = position + static_cast<int64_t>(length);
  if (m_bInContainer && m_bSpanned && position < kBodyStart && end > kBodyStart) {
    uint32_t head = static_cast<uint32_t>(kBodyStart - position);
    int result = RawWrite(position, data, head);
    return result != TARN_OK ? result : RawWrite(kBodyStart, data + head, length - head);
  }
  const bool inContainerFile = m_bInContainer && (!m_bSpanned || position < kBodyStart);
  bool written = false;
  if (inContainerFile) {
    written = end <= kContainerLimit && RDAlseek(&m_container, m_nEntry, static_cast<uint32_t>(position)) >= 0 &&
              RDAwrite(&m_container, m_nEntry, data, length) != -1;
  } else {
    int64_t volumePosition = m_bInContainer ? position - kBodyStart : position;
    if (volumePosition + static_cast<int64_t>(length) <= kVolumeSetLimit + 1) {
      const Status volume = m_volumes.TransferAt(static_cast<uint32_t>(volumePosition), nullptr, data, length);
      if (!volume.IsOk()) return FailTransfer(TARN_ERR_WRITE, length, position, false, &volume);
      written = true;
    }
  }
  if (!written) return FailTransfer(TARN_ERR_WRITE, length, position, inContainerFile, nullptr);
  if (end > m_llEndPosition) m_llEndPosition = end;
  return TARN_OK;
}

int CArchiveMedia::ReadArchiveHeader(ARCHIVE_HEADER* header) {
  if (!m_bOpen) return Fail(TARN_ERR_NOT_OPEN, m_strPath.c_str(), "the archive is not open");
  if (!header) return Fail(TARN_ERR_NULL_POINTER, m_strPath.c_str(), "no buffer given");
  return RawRead(0, reinterpret_cast<char*>(header), ARCHIVE_HEADER_SIZE);
}

int CArchiveMedia::WriteArchiveHeader(ARCHIVE_HEADER* header) {
  if (!m_bOpen) return Fail(TARN_ERR_NOT_OPEN, m_strPath.c_str(), "the archive is not open");
  if (!header) return Fail(TARN_ERR_NULL_POINTER, m_strPath.c_str(), "no buffer given");
  return RawWrite(0, reinterpret_cast<const char*>(header), ARCHIVE_HEADER_SIZE);
}

int CArchiveMedia::SetExeVersionInformation(EXE_VERSION_INFO* info) {
  if (info) std::memcpy(&m_versionInfo, info, sizeof(m_versionInfo));
  return TARN_OK;
}
