#include "archive/structure/full_record_store.h"

#include <cstring>

#include "archive/format/packed_index_records.h"
#include "archive/format/result_codes.h"
#include "archive/format/solid_group_records.h"
#include "archive/structure/catalogue_store.h"
#include "archive/structure/index_checksums.h"
#include "archive/structure/solid_store.h"
#include "archive/structure/tarn_archive.h"
#include "archive/structure/tarn_descriptor.h"

namespace tarn::structure {

namespace {
// Stateless, so every archive with full records shares it; the empty
// owner makes the pointer free no object.
FullRecordStore g_fullRecords;
}  // namespace

std::shared_ptr<RecordStore> FullRecords() {
  return std::shared_ptr<RecordStore>(std::shared_ptr<RecordStore>(), &g_fullRecords);
}

std::shared_ptr<RecordStore> RecordStoreForVersion(uint32_t minor) {
  if (minor == ARCHIVE_VERSION_MINOR_COMPACT) return std::make_shared<CatalogueStore>();
  if (minor == ARCHIVE_VERSION_MINOR_SOLID || minor == ARCHIVE_VERSION_MINOR_PACKED_INDEX)
    return std::make_shared<SolidStore>(minor);
  return FullRecords();
}

int FullRecordStore::Find(CTarnArchive& archive, uint32_t id, unsigned char sub, const DESCRIPTOR& slot,
                           LONG_FILE_DATA& record) const {
  LONG_FILE_DATA read;
  std::memset(&read, 0, sizeof(read));
  const int result = archive.RawRead(slot.llDataPosition, reinterpret_cast<char*>(&read), sizeof(read));
  if (result != TARN_OK) return result;
  if (!tarn::index::RecordChecksumHolds(slot, read))
    return archive.Report(tarn::Status::Failure(TARN_ERR_DAMAGED_INDEX, nullptr, "the record of descriptor ")
                              .Add(int64_t{id})
                              .Add(".")
                              .Add(int64_t{sub})
                              .Add(" does not match its checksum"));
  record = read;
  return TARN_OK;
}

int FullRecordStore::Store(CTarnArchive&, CTarnDescriptor& entry, DESCRIPTOR& slot, const LONG_FILE_DATA& record) {
  // The slot, written when the entry closes, carries the record's checksum.
  tarn::index::StampRecordChecksum(slot, record);
  int64_t saved = 0;
  entry.GetDataPointer(saved);
  entry.SetDataPointer(0);
  const int result = entry.Write(&record, sizeof(record));
  if (result == TARN_OK) entry.SetDataPointer(saved);
  return result;
}

int FullRecordStore::Forget(CTarnArchive&, CTarnDescriptor& entry, const LONG_FILE_DATA& record) {
  return entry.Write(&record, sizeof(record));
}

}  // namespace tarn::structure
