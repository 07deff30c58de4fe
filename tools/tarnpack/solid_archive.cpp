#include "tools/tarnpack/solid_archive.h"

#include "archive/format/result_codes.h"
#include "archive/structure/tarn_archive.h"

namespace tarnpack {

int OpenForReading(CTarnArchive& archive, const char* path, CSolidIndex& solid, std::string& damage) {
  archive.AcceptSolidGroups(true);
  int result = archive.OpenArchiveFile(path, 1);
  damage = archive.GetDamage();
  if (result != TARN_OK || !archive.HasSolidGroups()) return result;
  const tarn::Status status = solid.Build(archive);
  if (status.IsOk()) return TARN_OK;
  damage = status.Message();
  archive.Close();
  return status.Code();
}

}  // namespace tarnpack
