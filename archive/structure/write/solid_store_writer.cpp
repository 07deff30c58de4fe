// The writing side of solid archives' records: the catalogue writer in the
// format of version 1.2.
#include "archive/structure/solid_store.h"

std::shared_ptr<CRecordStore> NewSolidCatalogueWriter(const tarn_codec::BlockWriter& writer) {
  return std::make_shared<CCatalogueWriter>(SolidRecordFormat(), writer);
}
