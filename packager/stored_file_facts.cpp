/*
 * Turns what the host reports about a source file into the fields an archive record stores.
 * OpenSourceFile returns the facts together with the handle, and RecordSourceFacts copies them
 * into a record. NormaliseStoredFacts then rewrites that record in place, so the raw host values
 * do not stay in it.
 */
#include "packager/stored_file_facts.h"

#include "platform/fs.h"

namespace fs = tarn::platform;

namespace {
void Clamp(TARN_FILETIME& time, uint64_t latest) {
  if (latest != 0 && FileTimeTicks(time) > latest) time = FileTimeFromTicks(latest);
}
}  // namespace

fs::FileHandle OpenSourceFile(const char* path, SourceFacts& facts) {
  // The open's own look at the file gives its facts: a file added in
  // thousands costs no more.
  fs::HandleFacts found;
  fs::FileHandle source = fs::OpenFileForReading(path, found);
  if (source == fs::kInvalidFile) return source;
  facts.dwAttributes = found.attributes;
  facts.ftCreation = FileTimeFromTicks(found.times.creation);
  facts.ftLastAccess = FileTimeFromTicks(found.times.lastAccess);
  facts.ftLastWrite = FileTimeFromTicks(found.times.lastWrite);
  facts.qwSize = found.size;
  return source;
}

uint32_t StoredAttributes(uint32_t hostAttributes) {
  // Checked before the mask below, which could otherwise take bits of the invalid value for real
  // attributes.
  if (hostAttributes == fs::FS_INVALID_ATTRIBUTES) return fs::FS_ATTRIBUTE_NORMAL;
  // Read-only with archive keeps read-only alone; archive alone leaves 0 and becomes
  // FS_ATTRIBUTE_NORMAL.
  const uint32_t kept =
      hostAttributes & (fs::FS_ATTRIBUTE_READONLY | fs::FS_ATTRIBUTE_HIDDEN | fs::FS_ATTRIBUTE_SYSTEM);
  return kept != 0 ? kept : fs::FS_ATTRIBUTE_NORMAL;
}

void NormaliseStoredFacts(LONG_FILE_DATA& record, uint64_t latestTime) {
  record.dwFileAttributes = StoredAttributes(record.dwFileAttributes);
  // Copied before the clamps, so access and write time are limited alike and end up equal.
  record.ftLastAccessTime = record.ftLastWriteTime;
  Clamp(record.ftCreationTime, latestTime);
  Clamp(record.ftLastAccessTime, latestTime);
  Clamp(record.ftLastWriteTime, latestTime);
}

void RecordSourceFacts(const SourceFacts& facts, uint64_t latestTime, LONG_FILE_DATA& record) {
  record.dwFileAttributes = facts.dwAttributes;
  record.ftCreationTime = facts.ftCreation;
  record.ftLastAccessTime = facts.ftLastAccess;
  record.ftLastWriteTime = facts.ftLastWrite;
  record.dwFileSize = static_cast<uint32_t>(facts.qwSize);
  NormaliseStoredFacts(record, latestTime);
}
