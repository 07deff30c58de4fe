#pragma once
// Opening an archive for reading in tarnpack: every version this build
// reads, solid groups included (their index is the archive's, built and
// checked at open: SolidGroupsOf).
#include <string>

class CTarnArchive;

namespace tarnpack {

// OpenArchiveFile(path, read-only) that accepts solid groups; damage: what
// the archive found when the result is TARN_ERR_DAMAGED_INDEX.
int OpenForReading(CTarnArchive& archive, const char* path, std::string& damage);

}  // namespace tarnpack
