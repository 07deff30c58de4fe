#include "archive/structure/solid_store.h"

#include "archive/format/archive_header.h"
#include "archive/format/result_codes.h"
#include "archive/format/solid_group_records.h"

namespace tarn::structure {

RecordFormat SolidRecordFormat(uint32_t minor) {
  return {minor, DESCRIPTOR_TYPE_COMPACT_FILE, DESCRIPTOR_TYPE_CATALOGUE, 0, true, false, DESCRIPTOR_TYPE_SOLID_GROUP};
}

SolidStore::SolidStore(uint32_t minor) : CatalogueStore(SolidRecordFormat(minor)) {}

int SolidStore::Load(CTarnArchive& archive, std::string& damage) {
  const int result = CatalogueStore::Load(archive, damage);
  if (result != TARN_OK) return result;
  const tarn::Status groups = m_groups.Build(archive);
  if (groups.Code() == TARN_ERR_DAMAGED_INDEX) damage = groups.Message();
  return groups.Code();
}

}  // namespace tarn::structure
