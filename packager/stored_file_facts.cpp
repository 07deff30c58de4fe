#include "packager/stored_file_facts.h"

#include "platform/fs.h"

namespace fs = tarn::platform;

namespace {
uint64_t Join(const TARN_FILETIME& t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; }
TARN_FILETIME Split(uint64_t t) {
  return TARN_FILETIME{static_cast<uint32_t>(t & 0xFFFFFFFFu), static_cast<uint32_t>(t >> 32)};
}
void Clamp(TARN_FILETIME& time, uint64_t latest) {
  if (latest != 0 && Join(time) > latest) time = Split(latest);
}
}  // namespace

uint32_t StoredAttributes(uint32_t hostAttributes) {
  if (hostAttributes == fs::FS_INVALID_ATTRIBUTES) return fs::FS_ATTRIBUTE_NORMAL;
  const uint32_t kept =
      hostAttributes & (fs::FS_ATTRIBUTE_READONLY | fs::FS_ATTRIBUTE_HIDDEN | fs::FS_ATTRIBUTE_SYSTEM);
  return kept != 0 ? kept : fs::FS_ATTRIBUTE_NORMAL;
}

void NormaliseStoredFacts(LONG_FILE_DATA& record, uint64_t latestTime) {
  record.dwFileAttributes = StoredAttributes(record.dwFileAttributes);
  record.ftLastAccessTime = record.ftLastWriteTime;
  Clamp(record.ftCreationTime, latestTime);
  Clamp(record.ftLastAccessTime, latestTime);
  Clamp(record.ftLastWriteTime, latestTime);
}
