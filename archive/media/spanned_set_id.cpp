// The id of a volume set written by this process: derived from the set's
// content once its last byte is written, so that the same archive gives the
// same volume files (a clock or random id made every build differ).
#include <cstddef>
#include <vector>

#include "archive/format/result_codes.h"
#include "archive/media/content_hash.h"
#include "archive/media/spanned_media.h"
#include "platform/fs.h"
#include "platform/system_failure.h"

namespace tp = tarn::platform;

namespace {
constexpr uint64_t kSetIdOffset = offsetof(VOLUME_HEADER, dwSetId);
constexpr uint32_t kHashPiece = 1u << 20;

// Adds the data bytes (after the header) of one volume file to the hash.
bool HashVolumeData(const std::string& path, CContentHash& hash, std::vector<uint8_t>& buffer) {
  tp::FileHandle file =
      tp::OpenFileHandle(path.c_str(), tp::FILE_ACCESS_READ, tp::FileCreation::OpenExisting, tp::FILE_SHARE_READ_ACCESS);
  if (file == tp::kInvalidFile) return false;
  uint64_t size = 0;
  bool ok = tp::GetHandleSize(file, size) && size >= VOLUME_HEADER_SIZE && tp::SeekFileHandle(file, VOLUME_HEADER_SIZE);
  for (uint64_t left = ok ? size - VOLUME_HEADER_SIZE : 0; ok && left > 0;) {
    const uint32_t piece = left < kHashPiece ? static_cast<uint32_t>(left) : kHashPiece;
    uint32_t got = 0;
    ok = tp::ReadFileHandle(file, buffer.data(), piece, &got);
    hash.Update(buffer.data(), got);
    left -= piece;
  }
  tp::CloseFileHandle(file);
  return ok;
}

bool WriteSetId(const std::string& path, uint32_t setId) {
  tp::FileHandle file = tp::OpenFileHandle(path.c_str(), tp::FILE_ACCESS_READ | tp::FILE_ACCESS_WRITE,
                                           tp::FileCreation::OpenExisting, tp::FILE_SHARE_READ_ACCESS);
  if (file == tp::kInvalidFile) return false;
  uint32_t moved = 0;
  bool ok = tp::SeekFileHandle(file, kSetIdOffset) && tp::WriteFileHandle(file, &setId, sizeof(setId), &moved) &&
            moved == sizeof(setId);
  tp::CloseFileHandle(file);
  return ok;
}
}  // namespace

uint32_t CSpannedMedia::ContentSetId(const std::string& basePath, uint16_t volumeCount, uint32_t volumeSize,
                                     bool* ok) {
  CContentHash hash;
  hash.Update(&volumeSize, sizeof(volumeSize));
  hash.Update(&volumeCount, sizeof(volumeCount));
  std::vector<uint8_t> buffer(kHashPiece);
  *ok = true;
  for (uint16_t v = 0; *ok && v < volumeCount; ++v) *ok = HashVolumeData(VolumePath(basePath, v), hash, buffer);
  const uint64_t h = hash.Finish();
  uint32_t id = static_cast<uint32_t>(h ^ (h >> 32));
  return id == VOLUME_SET_ID_UNSET ? id - 1 : id;
}

tarn::Status CSpannedMedia::StampContentSetId() {
  bool ok = false;
  const uint32_t id = ContentSetId(m_strBasePath, m_wVolumeCount, m_dwVolumeSize, &ok);
  if (!ok)
    return tarn::Status::Failure(TARN_ERR_READ, m_strBasePath.c_str(), "cannot read the volume set back for its id")
        .WithSystemError(tp::LastSystemFailure().code);
  for (uint16_t v = 0; v < m_wVolumeCount; ++v) {
    const std::string volume = VolumePath(m_strBasePath, v);
    if (!WriteSetId(volume, id))
      return tarn::Status::Failure(TARN_ERR_WRITE, volume.c_str(), "cannot write the volume set's id")
          .WithVolume(v)
          .WithSystemError(tp::LastSystemFailure().code);
  }
  m_dwSetId = id;
  return tarn::Status::Ok();
}
