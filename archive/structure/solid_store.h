#pragma once
// Solid groups (format version 1.2, archive/format/solid_group_records.h):
// the records are an entry catalogue as in 1.1; the entries' bytes are in
// solid groups, descriptors of their own type, which the store indexes at
// open so that every damage to them is found before anything is read.
#include <memory>

#include "archive/structure/catalogue_store.h"
#include "archive/structure/solid_index.h"

namespace tarn::structure {

class SolidStore : public CatalogueStore {
 public:
  // minor: ARCHIVE_VERSION_MINOR_SOLID, or ARCHIVE_VERSION_MINOR_PACKED_INDEX
  // for the same records under a packed chain.
  explicit SolidStore(uint32_t minor);
  int Load(CTarnArchive& archive, std::string& damage) override;
  const SolidIndex* SolidGroups() const override { return &m_groups; }

 private:
  SolidIndex m_groups;
};

// The format of such archives of version 1.minor, for the writer of a new one.
RecordFormat SolidRecordFormat(uint32_t minor);

// A catalogue writer for a new archive of solid groups of version 1.minor
// (the writing side: the groups themselves are the packager's).
std::shared_ptr<RecordStore> NewSolidCatalogueWriter(const tarn_codec::BlockWriter& writer, uint32_t minor);

}  // namespace tarn::structure
