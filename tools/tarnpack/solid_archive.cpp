#include "tools/tarnpack/solid_archive.h"

#include "archive/structure/tarn_archive.h"

namespace tarnpack {

int OpenForReading(CTarnArchive& archive, const char* path, std::string& damage) {
  archive.AcceptSolidGroups(true);
  const int result = archive.OpenArchiveFile(path, 1);
  damage = archive.GetDamage();
  return result;
}

}  // namespace tarnpack
