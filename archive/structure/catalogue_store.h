#pragma once
// Compact records (format version 1.1, archive/format/catalogue_records.h):
// a file entry's data is its blocks alone; every entry's LONG_FILE_DATA is
// in the entry catalogue, the chain's last descriptor, read whole at open.
// An opened catalogue is fixed; CatalogueWriter is the one an archive
// being created fills and writes at its close.
#include <vector>

#include "archive/compression/block_methods.h"
#include "archive/format/catalogue_records.h"
#include "archive/structure/entry_catalogue.h"
#include "archive/structure/record_store.h"
#include "base/status.h"

namespace tarn::structure {

class CatalogueStore : public RecordStore {
 public:
  CatalogueStore();
  // A catalogue in archives of another format (solid groups keep theirs).
  explicit CatalogueStore(const RecordFormat& format) : RecordStore(format) {}

  int Load(CTarnArchive& archive, std::string& damage) override;
  // An opened catalogue has nothing to write.
  int WriteAtClose(CTarnArchive&) override { return 0; }

  int Find(CTarnArchive& archive, uint32_t id, unsigned char sub, const DESCRIPTOR& slot,
           LONG_FILE_DATA& record) const override;
  const LONG_FILE_DATA* KeptRecord(uint32_t id, unsigned char sub) const override {
    return m_catalogue.Find(CatalogueSlot(id, sub));
  }
  uint32_t Count() const override { return m_catalogue.Count(); }

  // An opened catalogue cannot change: TARN_ERR_APPEND_UNSUPPORTED, or
  // TARN_ERR_READ_ONLY when the archive was opened read-only.
  int Store(CTarnArchive& archive, CTarnDescriptor& entry, DESCRIPTOR& slot, const LONG_FILE_DATA& record) override;
  // The record is in the catalogue since the entry's Create or its last
  // Store.
  int StoreAtClose(CTarnArchive&, CTarnDescriptor&, DESCRIPTOR&, const LONG_FILE_DATA&) override { return 0; }
  int Forget(CTarnArchive& archive, CTarnDescriptor& entry, const LONG_FILE_DATA& record) override;

  const char* CheckEntry(uint32_t id, unsigned char sub) const override;
  std::string CheckEntryCount(uint32_t entries) const override;

 protected:
  CEntryCatalogue m_catalogue;
};

// The catalogue of an archive this object creates: records go in as the
// entries are written and come out as they are deleted; the archive's Close
// writes the catalogue as its last descriptor, its blocks coded by writer.
class CatalogueWriter : public CatalogueStore {
 public:
  explicit CatalogueWriter(const tarn_codec::BlockWriter& writer) : m_writer(writer) {}
  CatalogueWriter(const RecordFormat& format, const tarn_codec::BlockWriter& writer)
      : CatalogueStore(format), m_writer(writer) {}

  int WriteAtClose(CTarnArchive& archive) override;
  int Store(CTarnArchive& archive, CTarnDescriptor& entry, DESCRIPTOR& slot, const LONG_FILE_DATA& record) override;
  int Forget(CTarnArchive& archive, CTarnDescriptor& entry, const LONG_FILE_DATA& record) override;

 private:
  tarn::Status WriteCatalogue(CTarnArchive& archive);

  tarn_codec::BlockWriter m_writer;
};

// A catalogue writer for a new archive (the writing side).
std::shared_ptr<RecordStore> NewCatalogueWriter(const tarn_codec::BlockWriter& writer);

}  // namespace tarn::structure
