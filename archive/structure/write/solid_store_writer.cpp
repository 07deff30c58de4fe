// The writing side of solid archives' records: the catalogue writer in the
// format of version 1.2.
#include "archive/structure/solid_store.h"

namespace tarn::structure {

std::shared_ptr<RecordStore> NewSolidCatalogueWriter(const tarn_codec::BlockWriter& writer, uint32_t minor) {
  return std::make_shared<CatalogueWriter>(SolidRecordFormat(minor), writer);
}

}  // namespace tarn::structure
