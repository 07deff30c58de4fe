#pragma once
// Full records (format version 1.0): every file entry's LONG_FILE_DATA starts
// its own data, checked against the checksum in its descriptor where the
// descriptor carries one; the blocks follow.
#include "archive/format/archive_header.h"
#include "archive/structure/record_store.h"

namespace tarn::structure {

class FullRecordStore : public RecordStore {
 public:
  // A record whose write failed may have reached the archive in part:
  // Close writes it again.
  constexpr FullRecordStore()
      : RecordStore(
            {ARCHIVE_VERSION_MINOR, DESCRIPTOR_TYPE_FILE, DESCRIPTOR_TYPE_FILE, LONG_FILE_DATA_SIZE, false, true}) {}

  int Load(CTarnArchive&, std::string&) override { return 0; }
  int WriteAtClose(CTarnArchive&) override { return 0; }

  int Find(CTarnArchive& archive, uint32_t id, unsigned char sub, const DESCRIPTOR& slot,
           LONG_FILE_DATA& record) const override;

  int Store(CTarnArchive& archive, CTarnDescriptor& entry, DESCRIPTOR& slot, const LONG_FILE_DATA& record) override;
  // The record goes into the entry's data again, with the checksum the
  // descriptor then carries.
  int StoreAtClose(CTarnArchive& archive, CTarnDescriptor& entry, DESCRIPTOR& slot,
                   const LONG_FILE_DATA& record) override {
    return Store(archive, entry, slot, record);
  }
  int Forget(CTarnArchive& archive, CTarnDescriptor& entry, const LONG_FILE_DATA& record) override;
};

}  // namespace tarn::structure
